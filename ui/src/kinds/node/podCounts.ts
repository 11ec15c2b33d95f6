import { createEffect, on, onCleanup, type Accessor } from "solid-js";
import { resourceCache, useResourceList, type ResourceCache, type ResourceList, type WatchDeps } from "../../watch";
import { timed } from "../../userTiming";
import { changedNodeExtras, countNodePods } from "./counts";

export const RECOUNT_MS = 2000;

export interface RecountClock {
  now: () => number;
  setTimeout: (f: () => void, ms: number) => unknown;
  clearTimeout: (h: unknown) => void;
}
const systemClock: RecountClock = {
  now: () => Date.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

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
    timed("tessaryn:node-recount", { pods: pods.state.rows.length }, () => {
      const objects = [];
      for (const r of pods.state.rows) {
        const object = cache.get({ context: r.context, apiVersion: "v1", kind: "Pod", namespace: r.namespace, name: r.name });
        if (object) objects.push({ context: r.context, object });
      }
      const changes = changedNodeExtras(nodes.state.rows, countNodePods(objects));
      if (changes.length > 0) nodes.updateExtra(changes);
    });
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
