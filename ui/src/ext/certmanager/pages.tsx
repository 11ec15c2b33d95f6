import { DateTime } from "luxon";
import { createMemo, For, Show, type JSX } from "solid-js";
import { genericMenus } from "../../actions/menus";
import { DeleteButton } from "../../actions/PageButtons";
import { ActionBar } from "../../detail/ActionBar";
import { STATUS_TEXT } from "../../components/statusColor";
import type { TabViewProps } from "../../tabs/views";
import type { Condition } from "../../detail/conditions";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { useDetailView } from "../../detail/viewContext";
import { YamlBlock } from "../../detail/YamlBlock";
import { KindPage } from "../../kindkit/KindPage";
import { kindColumnsDef } from "../../kindkit/kindList";
import { list, obj, text, texts, type Json } from "../../kindkit/json";
import { ChildList } from "../../table/ChildList";
import { Dash } from "../../table/Muted";
import { ConnectionIndicator } from "../../connection/ConnectionIndicator";
import { useResourceList } from "../../watch/useResourceList";
import type { ObjectRef, WatchedObject } from "../../watch/types";
import { RefLink } from "../externalsecrets/RefLink";
import { IssuerRefCell, RelativeTime } from "./cells";
import { issuedBy, issuedCounts } from "./issued";
import { certificateListSpec } from "./lists";
import { CERT_MANAGER_VERSION, certificateDomains, ISSUER_TYPES, issuerRefOf, issuerType } from "./rows";

const conditionsOf = (object: WatchedObject) => list(obj(object.status).conditions) as unknown as Condition[];

function Lines(props: { items: string[] }) {
  return (
    <Show when={props.items.length > 0} fallback={<Dash />}>
      <div class="flex flex-col">
        <For each={props.items}>{(item) => <span>{item}</span>}</For>
      </div>
    </Show>
  );
}

// A moment as a date and its distance from now.
function Moment(props: { timestamp: string; alarm: "past" | "future" }) {
  const date = () => DateTime.fromISO(props.timestamp);
  return (
    <Show when={props.timestamp !== "" && date().isValid} fallback={<Dash />}>
      <span class="flex flex-wrap gap-x-2">
        <span>{date().toFormat("yyyy-MM-dd HH:mm:ss")}</span>
        <RelativeTime timestamp={props.timestamp} alarm={props.alarm} />
      </span>
    </Show>
  );
}

function CertificateOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.object.spec);
  const status = () => obj(props.object.status);
  const issuer = () => issuerRefOf(spec());
  return (
    <FieldGrid>
      <Show when={text(spec().secretName)}>
        {(name) => (
          <Field name="Secret">
            <RefLink to={{ context: props.objectRef.context, apiVersion: "v1", kind: "Secret", namespace: props.objectRef.namespace, name: name() }} />
          </Field>
        )}
      </Show>
      <Field name="Issuer">
        <IssuerRefCell context={props.objectRef.context} namespace={props.objectRef.namespace ?? ""} name={issuer().name} kind={issuer().kind} group={issuer().group} noTruncate />
      </Field>
      <Field name="Domains">
        <Lines items={certificateDomains(spec())} />
      </Field>
      <Field name="IP Addresses">
        <Lines items={texts(spec().ipAddresses)} />
      </Field>
      <Field name="Conditions" span={4}>
        <ConditionsBlock kind="Certificate" conditions={conditionsOf(props.object)} />
      </Field>
      <SubTitle name="Lifetime" />
      <Field name="Valid from">
        <Moment timestamp={text(status().notBefore)} alarm="future" />
      </Field>
      <Field name="Valid until">
        <Moment timestamp={text(status().notAfter)} alarm="past" />
      </Field>
      <Field name="Renews on">
        <Moment timestamp={text(status().renewalTime)} alarm="past" />
      </Field>
      <Field name="Lifecycle">
        <div class="flex flex-col">
          <span>Duration: {text(spec().duration) || "-"}</span>
          <span>Renew Before: {text(spec().renewBefore) || "-"}</span>
        </div>
      </Field>
    </FieldGrid>
  );
}

function DeleteAction(props: { objectRef: ObjectRef }) {
  return (
    <ActionBar tabId={useDetailView().tabId}>
      <DeleteButton object={props.objectRef} />
    </ActionBar>
  );
}

const page = (kind: string, Overview: (props: { object: WatchedObject; objectRef: ObjectRef }) => JSX.Element) => (props: TabViewProps) => (
  <KindPage
    view={props}
    apiVersion={CERT_MANAGER_VERSION}
    kind={kind}
    overview={(object, ref) => (
      <>
        <DeleteAction objectRef={ref} />
        <Overview object={object()} objectRef={ref} />
      </>
    )}
  />
);

export const CertificateView = page("Certificate", CertificateOverview);

let certificateColumns: ReturnType<typeof kindColumnsDef> | undefined;

// The certificates naming this issuer, watched over the issuer's context:
// an Issuer's namespace, or every namespace for a ClusterIssuer.
function IssuedCertificates(props: { objectRef: ObjectRef }) {
  const view = useDetailView();
  const columns = (certificateColumns ??= kindColumnsDef(certificateListSpec));
  const certificates = useResourceList(CERT_MANAGER_VERSION, "Certificate", columns, {
    contexts: () => [props.objectRef.context],
    namespaces: () => (props.objectRef.kind === "Issuer" ? [props.objectRef.namespace ?? ""] : []),
    customFilter: issuedBy(props.objectRef.name, props.objectRef.kind),
    isSleeping: view.isSleeping,
  });
  const counts = createMemo(() => issuedCounts(certificates.state.rows));
  return (
    <>
      <SubTitle
        name="Issued Certificates"
        aside={
          <>
            <ConnectionIndicator
              contexts={[props.objectRef.context]}
              perContext={certificates.status.perContext}
              showing={certificates.state.rows.length > 0}
              restart={() => certificates.restart()}
            />
            <For each={counts()}>
              {(c) => (
                <span class={`text-xs font-normal ${c.color ? STATUS_TEXT[c.color] : "text-muted"}`} data-testid="issued-count">
                  {c.text}
                </span>
              )}
            </For>
          </>
        }
      />
      <div class="col-span-full h-64" data-testid="issued-certificates">
        <ChildList
          parentKind={props.objectRef.kind}
          apiVersion={CERT_MANAGER_VERSION}
          kind="Certificate"
          list={certificates}
          columnsDef={columns}
          menuActions={genericMenus}
          showNamespace={props.objectRef.kind === "ClusterIssuer"}
        />
      </div>
    </>
  );
}

// The issuer kinds' settings in the order the page shows them; an empty one has no panel.
const SETTINGS_ORDER = ["acme", "selfSigned", "vault", "ca", "venafi"] as const;
const isFilled = (v: unknown) => Object.keys(obj(v)).length > 0;

function IssuerOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const spec = (): Json => obj(props.object.spec);
  return (
    <FieldGrid>
      <Field name="Type">{issuerType(spec())}</Field>
      <Field name="Conditions" span={3}>
        <ConditionsBlock kind={props.objectRef.kind} conditions={conditionsOf(props.object)} />
      </Field>
      <For each={SETTINGS_ORDER.filter((key) => isFilled(spec()[key]))}>
        {(key) => (
          <div class="col-span-full">
            <YamlBlock title={ISSUER_TYPES.find((t) => t.key === key)?.title} value={spec()[key]} autoHeight testId="issuer-settings" />
          </div>
        )}
      </For>
      <IssuedCertificates objectRef={props.objectRef} />
    </FieldGrid>
  );
}

export const IssuerView = page("Issuer", IssuerOverview);
export const ClusterIssuerView = page("ClusterIssuer", IssuerOverview);
