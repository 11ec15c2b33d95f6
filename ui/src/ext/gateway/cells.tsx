import { For, Show } from "solid-js";
import { ExternalLink } from "../../components/ExternalLink";
import { ObjectLink } from "../../detail/ObjectLink";
import { CellLines } from "../../kindkit/cells";
import type { Row } from "../../watch";
import { isObjectName } from "../../kindkit/objectName";
import { routeAddress } from "./links";
import { isServiceBackend, type Backend, type RuleLine } from "./rows";

// One address of a route: a link when it is one to open, else its text.
function RouteAddress(props: { hostname: string; path: string; pathType?: string }) {
  const address = () => routeAddress(props.hostname, props.path, props.pathType);
  return (
    <Show when={address().href} fallback={<span data-testid="route-address-text">{address().text}</span>}>
      {(href) => <ExternalLink href={href()}>{address().text}</ExternalLink>}
    </Show>
  );
}

// Where the hostnames and a path lead: an address per hostname, or the bare path.
export function RouteAddresses(props: { hostnames: string[]; path: string; pathType?: string }) {
  return (
    <Show when={props.hostnames.length > 0} fallback={<span>{props.path}</span>}>
      <For each={props.hostnames}>
        {(h, i) => (
          <>
            {i() > 0 ? " " : ""}
            <RouteAddress hostname={h} path={props.path} pathType={props.pathType} />
          </>
        )}
      </For>
    </Show>
  );
}

const weightText = (b: Backend) => (b.weight !== undefined && b.weight !== 1 ? ` (weight: ${b.weight})` : "");

// A backend: a link to its Service, else its kind, namespace and name as text.
export function BackendCell(props: { backend: Backend | undefined; context: string; namespace: string }) {
  return (
    <Show when={props.backend} fallback={<span class="text-muted">No backends</span>}>
      {(b) => (
        <Show
          when={isServiceBackend(b()) && isObjectName(b().name) && isObjectName(b().namespace ?? props.namespace)}
          fallback={
            <span>
              {[b().kind, b().namespace, b().name].filter((x) => x).join("/")}
              {b().port ? `:${b().port}` : ""}
              {b().weight !== undefined ? ` (weight: ${b().weight})` : ""}
            </span>
          }
        >
          <span>
            <ObjectLink
              noTruncate
              to={{ context: props.context, apiVersion: "v1", kind: "Service", namespace: b().namespace ?? props.namespace, name: b().name }}
              text={`${b().name}${b().port ? `:${b().port}` : ""}`}
            />
            {weightText(b())}
          </span>
        </Show>
      )}
    </Show>
  );
}

// The part of a rule line before its arrow.
function LineHead(props: { kind: string; line: RuleLine; hostnames: string[] }) {
  return (
    <Show
      when={props.kind === "HTTPRoute"}
      fallback={
        <Show when={props.kind === "GRPCRoute"}>
          <span>{props.line.method}</span>
          <Show when={props.line.matchType && props.line.matchType !== "Exact"}>
            <span class="text-muted">{` (${props.line.matchType})`}</span>
          </Show>
        </Show>
      }
    >
      <RouteAddresses hostnames={props.hostnames} path={props.line.path ?? "/"} pathType={props.line.pathType} />
    </Show>
  );
}

function RuleLineView(props: { kind: string; line: RuleLine; hostnames: string[]; context: string; namespace: string }) {
  const arrow = () => props.kind === "HTTPRoute" || props.kind === "GRPCRoute";
  return (
    <span data-testid="rule-line">
      <LineHead kind={props.kind} line={props.line} hostnames={props.hostnames} />
      <Show when={arrow()}>
        <span class="text-muted"> → </span>
      </Show>
      <BackendCell backend={props.line.backend} context={props.context} namespace={props.namespace} />
    </span>
  );
}

export function RulesCell(props: { kind: string; row: Row }) {
  const lines = () => (props.row.ruleLines as RuleLine[] | undefined) ?? [];
  const hostnames = () => (props.row.hostnameList as string[] | undefined) ?? [];
  return (
    <CellLines each={lines()}>{(line) => <RuleLineView kind={props.kind} line={line} hostnames={hostnames()} context={props.row.context} namespace={props.row.namespace} />}</CellLines>
  );
}

// A gateway's addresses, or "Pending" in the warning colour.
export function AddressesCell(props: { addresses: string[] }) {
  return (
    <Show when={props.addresses.length > 0} fallback={<span class="text-status-warning">Pending</span>}>
      <CellLines each={props.addresses}>{(a) => a}</CellLines>
    </Show>
  );
}
