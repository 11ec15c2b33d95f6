import { createMemo, For, Show } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { useCustomResources } from "../../customresources/useCustomResources";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import type { Reference } from "../../detail/references";
import { useDetailView } from "../../detail/viewContext";
import { LogsTab } from "../../logs/LogsView";
import { openPortForward } from "../../portforward/portForwardDialog";
import { ChildList } from "../../table/ChildList";
import { useResourceList } from "../../watch/useResourceList";
import type { ObjectRef, Row, WatchedObject } from "../../watch/types";
import { KindPage } from "../../kindkit/KindPage";
import { labelPairs, list, obj, text } from "../../kindkit/json";
import { podChildColumns, podMenus, podRowState } from "../pod/podTable";
import "../pod/row";
import "../ingress/row";
import { serviceExternalIP, type ServicePort } from "./row";
import { servedGatewayApiVersion } from "../../ext/gateway/versions";

const button = "rounded border border-line px-2 py-0.5 text-xs hover:bg-base-300";

// Kinds whose rows may send traffic to a Service; the gateway ones only where a
// cluster serves them, at the version it serves.
const ROUTE_KINDS = [
  { kind: "HTTPRoute", title: "HTTP Routes" },
  { kind: "TCPRoute", title: "TCP Routes" },
  { kind: "TLSRoute", title: "TLS Routes" },
  { kind: "GRPCRoute", title: "GRPC Routes" },
];

const selectorOf = (object: WatchedObject): Record<string, string> => obj(obj(object.spec).selector) as Record<string, string>;

let podColumns: ReturnType<typeof podChildColumns> | undefined;

// The rows of one kind in the Service's namespace that name it among their references.
function Referring(props: { serviceRef: ObjectRef; apiVersion: string; kind: string; title: string }) {
  const view = useDetailView();
  const listed = useResourceList(props.apiVersion, props.kind, {}, { contexts: () => [props.serviceRef.context], namespaces: () => [props.serviceRef.namespace ?? ""], isSleeping: view.isSleeping });
  const rows = createMemo(() =>
    listed.state.rows.filter((r) => ((r.references as Reference[] | undefined) ?? []).some((x) => x.kind === "Service" && x.name === props.serviceRef.name && x.namespace === props.serviceRef.namespace)),
  );
  return (
    <Show when={rows().length > 0}>
      <div class="flex flex-col gap-1" data-testid="service-routes" data-kind={props.kind}>
        <span class="text-xs text-muted">{props.title}</span>
        <For each={rows()}>{(r: Row) => <ObjectLink to={{ context: r.context, apiVersion: props.apiVersion, kind: props.kind, namespace: r.namespace, name: r.name }} />}</For>
      </div>
    </Show>
  );
}

function Ports(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const customs = useCustomResources();
  const ports = () => list(obj(props.object.spec).ports) as ServicePort[];
  return (
    <>
      <SubTitle name="Ports" />
      <div class="col-span-full grid grid-cols-[repeat(auto-fill,minmax(16rem,1fr))] gap-2">
        <For each={ports()}>
          {(p) => (
            <div class="flex flex-col gap-1 rounded border border-line p-2 text-sm" data-testid="service-port">
              <FieldGrid columns={2}>
                <Field name="Name">{text(p.name)}</Field>
                <Field name="Port">{text(p.port)}</Field>
                <Field name="Target Port">{text(p.targetPort)}</Field>
                <Field name="Node Port">{text(p.nodePort)}</Field>
              </FieldGrid>
              <button class={`${button} self-start`} onClick={() => openPortForward(props.objectRef, p.port)}>
                Port Forward
              </button>
            </div>
          )}
        </For>
      </div>
      <div class="col-span-full flex flex-col gap-2">
        <For each={ROUTE_KINDS}>
          {(k) => (
            <Show when={servedGatewayApiVersion(customs.customApiGroups(), k.kind)} keyed>
              {(apiVersion) => <Referring serviceRef={props.objectRef} apiVersion={apiVersion} kind={k.kind} title={k.title} />}
            </Show>
          )}
        </For>
        <Referring serviceRef={props.objectRef} apiVersion="networking.k8s.io/v1" kind="Ingress" title="Ingresses" />
      </div>
    </>
  );
}

// The pods the Service selects; a Service without a selector watches none.
function usePods(object: () => WatchedObject | undefined, ref: () => ObjectRef, isSleeping: () => boolean) {
  const selector = () => {
    const o = object();
    return o ? selectorOf(o) : {};
  };
  return useResourceList("v1", "Pod", (podColumns ??= podChildColumns()), {
    contexts: () => (Object.keys(selector()).length > 0 ? [ref().context] : []),
    namespaces: () => [ref().namespace ?? ""],
    labelSelector: () => ({ matchLabels: selector() }),
    isSleeping,
  });
}

type PodList = ReturnType<typeof usePods>;

function Pods(props: { pods: PodList }) {
  return (
    <section class="flex flex-col gap-1" data-testid="service-pods">
      <h3 class="text-sm font-semibold text-strong">Pods</h3>
      <div class="h-64">
        <ChildList parentKind="Service" apiVersion="v1" kind="Pod" list={props.pods} columnsDef={(podColumns ??= podChildColumns())} rowState={podRowState} menuActions={podMenus} />
      </div>
    </section>
  );
}

const hasSelector = (object: WatchedObject) => Object.keys(selectorOf(object)).length > 0;

function Overview(props: { object: WatchedObject; objectRef: ObjectRef; pods: PodList }) {
  const spec = () => obj(props.object.spec);
  return (
    <>
      <FieldGrid>
        <Field name="Type">{text(spec().type) || "ClusterIP"}</Field>
        <Field name="Selector">{labelPairs(spec().selector).join(", ") || "-"}</Field>
        <Field name="External IP">{serviceExternalIP(spec(), props.object.status)}</Field>
        <Field name="Cluster IP">{text(spec().clusterIP)}</Field>
        <Field name="Session Affinity">{text(spec().sessionAffinity)}</Field>
        <Field name="External Traffic Policy">{text(spec().externalTrafficPolicy)}</Field>
        <Field name="Internal Traffic Policy">{text(spec().internalTrafficPolicy)}</Field>
        <Ports object={props.object} objectRef={props.objectRef} />
      </FieldGrid>
      <Show when={hasSelector(props.object)} fallback={<section data-testid="service-pods"><h3 class="text-sm font-semibold text-strong">Pods</h3><span class="text-sm text-muted">No Pods</span></section>}>
        <Pods pods={props.pods} />
      </Show>
    </>
  );
}

export default function ServiceView(props: TabViewProps) {
  let pods!: PodList;
  return (
    <KindPage
      view={props}
      apiVersion="v1"
      kind="Service"
      setup={(object, ref) => {
        pods = usePods(object, ref, props.isSleeping);
        return { refreshMetrics: async (options) => pods.refreshMetrics?.(options) };
      }}
      actions={(ref) => (
        <button class={button} onClick={() => openPortForward(ref)}>
          Port Forward
        </button>
      )}
      deletable
      middleTabs={[{ name: "Logs", content: (_, ref) => <LogsTab tabId={props.tabId} objectRef={ref} rows={() => pods.state.rows} /> }]}
      overview={(object, ref) => <Overview object={object()} objectRef={ref} pods={pods} />}
    />
  );
}
