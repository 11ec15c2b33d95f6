import { createEffect, on, onCleanup, type Accessor } from "solid-js";
import { resourceCache, useResourceList, type ResourceCache, type ResourceList, type Row, type WatchDeps } from "../../watch";
import { timed } from "../../userTiming";
import { cachedPods, changedNodeExtras, countNodePods, type FigureChange, type NodePodCounts } from "./counts";

export const RECOUNT_MS = 2000;

export interface RecountClock {
  now: () => number;
  setTimeout: (f: () => void, ms: number) => unknown;
  clearTimeout: (h: unknown) => void;
}
export const systemClock: RecountClock = {
  now: () => Date.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

// Counts the watched pods per node and stores the figures that changed as
// extras of the list's rows, all in one update.
export function storePodFigures(
  mark: string,
  pods: Pick<ResourceList, "state">,
  cache: ResourceCache,
  list: Pick<ResourceList, "state" | "updateExtra">,
  changed: (rows: readonly Row[], counts: Map<string, NodePodCounts>) => FigureChange[],
) {
  timed(mark, { pods: pods.state.rows.length }, () => {
    const changes = changed(list.state.rows, countNodePods(cachedPods(pods.state.rows, cache)));
    if (changes.length > 0) list.updateExtra(changes);
  });
}

// The node list's one pod watcher: the pods still running anywhere, counted per node at most
// every RECOUNT_MS; only nodes whose numbers changed get new extras.
export function useNodePodCounts(
  nodes: ResourceList,
  contexts: Accessor<string[]>,
  isSleeping?: Accessor<boolean>,
  seams: { clock?: RecountClock; deps?: Partial<WatchDeps>; cache?: ResourceCache } = {},
) {
  const clock = seams.clock ?? systemClock;
  const cache = seams.cache ?? resourceCache();
  const pods = useResourceList("v1", "Pod", {}, {
    deps: seams.deps,
    cache,
    contexts,
    namespaces: () => [],
    fieldSelector: [
      { key: "status.phase", op: "!=", value: "Failed" },
      { key: "status.phase", op: "!=", value: "Succeeded" },
    ],
    isSleeping,
  });
  let last = -Infinity;
  let timer: unknown;
  const recount = () => {
    timer = undefined;
    // Counting before both lists have loaded would only hold the first real count back.
    if (pods.status.loading || nodes.status.loading) return;
    last = clock.now();
    storePodFigures("tessaryn:node-recount", pods, cache, nodes, changedNodeExtras);
  };
  createEffect(
    // Every change of a pod, also in place, and every node that comes or goes.
    on([() => pods.state.version, () => nodes.state.rows.length, () => pods.status.loading || nodes.status.loading], () => {
      if (timer !== undefined) return;
      timer = clock.setTimeout(recount, Math.max(0, last + RECOUNT_MS - clock.now()));
    }),
  );
  onCleanup(() => {
    if (timer !== undefined) clock.clearTimeout(timer);
  });
}
