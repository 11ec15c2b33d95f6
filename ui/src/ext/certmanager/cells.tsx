import { Show } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { formatAge, useTicker } from "../../table/age";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import { RefLink } from "../externalsecrets/RefLink";
import { CERT_MANAGER_VERSION, isExternalIssuerGroup } from "./rows";

// "in 30d", "2h ago": a time against now.
function relativeTo(timestamp: string, now: number): { text: string; past: boolean } | undefined {
  const at = Date.parse(timestamp);
  if (Number.isNaN(at)) return undefined;
  const diff = at - now;
  return diff < 0 ? { text: `${formatAge(-diff)} ago`, past: true } : { text: `in ${formatAge(diff)}`, past: false };
}

// A time as its distance from now, in the error colour when `alarm` holds for it.
export function RelativeTime(props: { timestamp: string | undefined; alarm: "past" | "future" }) {
  const now = useTicker(60_000);
  const relative = () => (props.timestamp ? relativeTo(props.timestamp, now()) : undefined);
  return (
    <Show when={relative()} fallback={<Dash />}>
      {(r) => (
        <span class={r().past === (props.alarm === "past") ? STATUS_TEXT.error : ""} title={props.timestamp} data-alarm={r().past === (props.alarm === "past") ? "true" : "false"}>
          {r().text}
        </span>
      )}
    </Show>
  );
}

// The issuer a certificate names: a cert-manager issuer is a link (an
// Issuer in the certificate's namespace, a ClusterIssuer in none), another
// project's is "{kind}: {name}" as text.
export function IssuerRefCell(props: { context: string; namespace: string; name: string; kind: string; group: string; noTruncate?: boolean }) {
  return (
    <Show when={!isExternalIssuerGroup(props.group)} fallback={<span data-testid="external-issuer">{`${props.kind}: ${props.name}`}</span>}>
      <RefLink
        noTruncate={props.noTruncate}
        to={{ context: props.context, apiVersion: CERT_MANAGER_VERSION, kind: props.kind, namespace: props.kind === "ClusterIssuer" ? undefined : props.namespace, name: props.name }}
      />
    </Show>
  );
}

export const issuerCellOf = (row: Row) => (
  <IssuerRefCell context={row.context} namespace={row.namespace} name={String(row.issuer ?? "")} kind={String(row.issuerKind ?? "Issuer")} group={String(row.issuerGroup ?? "")} />
);
