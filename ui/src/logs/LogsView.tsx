import { createEffect, createMemo, createSignal, For, Show, type Accessor, type JSX } from "solid-js";
import { createStore } from "solid-js/store";
import { TabLink } from "../components/TabLink";
import type { TabViewProps } from "../tabs/views";
import { Spinner } from "../table/ListView";
import { resourceCache, useResourceList } from "../watch";
import type { ObjectRef, WatchedObject } from "../watch/types";
import { loadObjects } from "./loadObjects";
import { LogViewer } from "./LogViewer";
import {
  mergePods,
  podRefs,
  podsRef,
  viewerPod,
  WORKLOAD_PLURALS,
  workloadRefs,
  workloadSelector,
  workloadsRef,
  type PodRef,
  type WorkloadRef,
} from "./logsQuery";
import type { ViewerPod } from "./viewerSettings";

function Page(props: {
  tabId: string;
  link: { path: string; label: string };
  children: JSX.Element;
}) {
  return (
    <div class="flex h-full min-h-0 flex-col">
      <header class="flex items-end gap-3 border-b border-line px-3 py-2">
        <div>
          <TabLink path={props.link.path} class="text-xs text-accent hover:underline">
            {props.link.label}
          </TabLink>
          <h1 class="text-lg font-semibold">Log Viewer</h1>
        </div>
        <div id={`action-bar-${props.tabId}`} class="ml-auto flex gap-1" />
      </header>
      <div class="min-h-0 flex-1">{props.children}</div>
    </div>
  );
}

function Waiting(props: { text: string }) {
  return (
    <div class="flex h-full flex-col items-center justify-center gap-2 text-muted" data-testid="log-waiting">
      <Spinner />
      <div>{props.text}</div>
    </div>
  );
}

function Empty(props: { text: string }) {
  return (
    <div class="flex h-full items-center justify-center text-muted" data-testid="log-empty">
      {props.text}
    </div>
  );
}

function Viewer(props: { tabId: string; objectRef: ObjectRef; pods: Accessor<ViewerPod[]> }) {
  return <LogViewer objectRef={props.objectRef} pods={props.pods} actionBarId={`action-bar-${props.tabId}`} title={props.objectRef.name} />;
}

function PodsMode(props: TabViewProps & { refs: PodRef[] }) {
  const { objects, loaders } = loadObjects(
    props.refs.map((r) => ({ ...r, apiVersion: "v1", kind: "Pod" })),
    props.isSleeping,
  );
  const loaded = () => objects.every((o) => o !== undefined);
  // Taken once: the viewer's pods are those given at opening.
  const pods = createMemo<ViewerPod[] | undefined>((before) => {
    if (before || !loaded()) return before;
    return props.refs.flatMap((r, i) => {
      const p = viewerPod(r, objects[i] ?? undefined);
      return p ? [p] : [];
    });
  });
  const ref = createMemo(() => {
    const list = pods();
    return list && list.length > 0 ? podsRef(list[0], list.length) : undefined;
  });
  createEffect(() => {
    const r = ref();
    if (!r) return;
    props.setTabTitle(r.name);
    props.setWindowTitle(r.name);
  });
  return (
    <Page tabId={props.tabId} link={{ path: "/v1/Pod", label: "Pods" }}>
      {loaders()}
      <Show when={loaded()} fallback={<Waiting text="" />}>
        <Show when={ref()} fallback={<Empty text="The selected pods are no longer available." />}>
          {(r) => <Viewer tabId={props.tabId} objectRef={r()} pods={() => pods() ?? []} />}
        </Show>
      </Show>
    </Page>
  );
}

// The live pods of one workload's selector.
function WorkloadPods(props: {
  workload: WorkloadRef;
  object: WatchedObject | undefined;
  report: (pods: ViewerPod[] | undefined) => void;
  isSleeping: () => boolean;
}) {
  const cache = resourceCache();
  const w = props.workload;
  const selector = workloadSelector(w.kind, props.object);
  if (!selector) {
    props.report([]);
    return null;
  }
  const list = useResourceList("v1", "Pod", {}, {
    contexts: () => [w.context],
    namespaces: () => [w.namespace],
    labelSelector: selector,
    isSleeping: props.isSleeping,
  });
  createMemo(() => {
    const rows = list.state.rows;
    if (list.status.loading) return props.report(undefined);
    props.report(
      rows.flatMap((row) => {
        const ref = { context: row.context, namespace: row.namespace, name: row.name };
        const p = viewerPod(ref, cache.get({ ...ref, apiVersion: "v1", kind: "Pod" }));
        return p ? [p] : [];
      }),
    );
  });
  return null;
}

function WorkloadsMode(props: TabViewProps & { refs: WorkloadRef[] }) {
  const first = props.refs[0];
  const plural = first ? WORKLOAD_PLURALS[first.kind] : "Deployments";
  const ref = first ? workloadsRef(first, props.refs.length) : undefined;
  createEffect(() => {
    if (!ref) return;
    props.setTabTitle(ref.name);
    props.setWindowTitle(ref.name);
  });
  const [found, setFound] = createStore<(ViewerPod[] | undefined)[]>(props.refs.map(() => undefined));
  const loaded = () => found.every((f) => f !== undefined);
  const [pods, setPods] = createSignal<ViewerPod[]>([]);
  createMemo(() => {
    if (loaded()) setPods(mergePods(found.map((f) => f ?? [])));
  });
  const { objects, loaders } = loadObjects(props.refs, props.isSleeping);
  const listPath = first ? `/${first.apiVersion}/${first.kind}` : "/apps/v1/Deployment";
  return (
    <Page tabId={props.tabId} link={{ path: listPath, label: plural }}>
      {loaders()}
      <For each={props.refs}>
        {(w, i) => (
          <Show when={objects[i()] !== undefined}>
            <WorkloadPods workload={w} object={objects[i()] ?? undefined} isSleeping={props.isSleeping} report={(p) => setFound(i(), p)} />
          </Show>
        )}
      </For>
      <Show when={loaded()} fallback={<Waiting text={`Finding pods for the selected ${plural.toLowerCase()}...`} />}>
        <Show when={ref && pods().length > 0} fallback={<Empty text={`No pods found for the selected ${plural.toLowerCase()}.`} />}>
          <Viewer tabId={props.tabId} objectRef={ref!} pods={pods} />
        </Show>
      </Show>
    </Page>
  );
}

// The page of "/logs": pods or workloads named in the query.
export default function LogsView(props: TabViewProps) {
  const pods = podRefs(props.params.pods);
  const workloads = workloadRefs(props.params.workloads);
  return (
    <Show when={props.params.workloads !== undefined && props.params.pods === undefined} fallback={<PodsMode {...props} refs={pods} />}>
      <WorkloadsMode {...props} refs={workloads} />
    </Show>
  );
}

// The "Logs" tab of a detail view: the rows of its pod list, each given the
// containers of the first row; a spinner until there is a row.
export function LogsTab(props: { tabId: string; objectRef: ObjectRef; rows: Accessor<PodRef[]> }) {
  const cache = resourceCache();
  const pods = createMemo<ViewerPod[]>(() => {
    const rows = props.rows();
    const first = rows[0] && viewerPod(rows[0], cache.get({ ...rows[0], apiVersion: "v1", kind: "Pod" }));
    return first ? rows.map((r) => ({ ...r, containers: first.containers })) : [];
  });
  return (
    <Show when={pods().length > 0} fallback={<Waiting text="Waiting for Pods" />}>
      <LogViewer objectRef={props.objectRef} pods={pods} actionBarId={`action-bar-${props.tabId}`} />
    </Show>
  );
}
