import { createEffect, on, onCleanup, type Accessor } from "solid-js";
import { countNodePods, type NodePodCounts } from "../../kinds/node/counts";
import type { RecountClock } from "../../kinds/node/podCounts";
import { resourceCache, useResourceList, type ObjectRef, type ResourceCache, type ResourceList, type Row, type WatchDeps } from "../../watch";
import { timed } from "../../userTiming";
import { POOL_VERSION } from "./row";

export const SETTLE_MS = 2000;
export const SETTLE_SPREAD = 0.2;

const ZERO: NodePodCounts = { podCount: 0, daemonPodCount: 0, cpuRequests: 0, memoryRequests: 0 };

// The figures of the claims whose node's pods differ from what their rows show.
export function changedClaimFigures(claims: readonly Row[], counts: Map<string, NodePodCounts>): { ref: ObjectRef; extra: Record<string, unknown> }[] {
  const changes: { ref: ObjectRef; extra: Record<string, unknown> }[] = [];
  for (const claim of claims) {
    const node = typeof claim.nodeName === "string" ? claim.nodeName : "";
    const c = (node && counts.get(`${claim.context}\u0000${node}`)) || ZERO;
    const extra = {
      ...c,
      cpuAllocation: c.cpuRequests / (Number(claim.cpuLimits) || 1),
      memoryAllocation: c.memoryRequests / (Number(claim.memoryLimits) || 1),
    };
    const same = (Object.keys(extra) as (keyof typeof extra)[]).every((k) => (claim[k] ?? 0) === extra[k]);
    if (!same) changes.push({ ref: { context: claim.context, apiVersion: POOL_VERSION, kind: "NodeClaim", name: claim.name }, extra });
  }
  return changes;
}

// Runs `work` at once the first time, later once changes have stopped for the
// settling delay, drawn once per settler within ±20 % of SETTLE_MS; changes
// that never stop are summed all the same, one delay after the first of them.
export function createSettler(work: () => boolean, clock: RecountClock, random: () => number = Math.random) {
  const delay = Math.round(SETTLE_MS * (1 - SETTLE_SPREAD + 2 * SETTLE_SPREAD * random()));
  let done = false;
  let timer: unknown;
  // When the first change not yet summed came.
  let since: number | undefined;
  const fire = () => {
    timer = undefined;
    since = undefined;
    done = work() || done;
  };
  return {
    delay,
    changed() {
      if (timer !== undefined) clock.clearTimeout(timer);
      timer = undefined;
      if (!done) return fire();
      const now = clock.now();
      since ??= now;
      timer = clock.setTimeout(fire, Math.min(delay, since + delay - now));
    },
    stop() {
      if (timer !== undefined) clock.clearTimeout(timer);
      timer = undefined;
    },
  };
}

const systemClock: RecountClock = {
  now: () => Date.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

// One watcher of every pod in the claims' contexts; the claims' figures are
// summed per node and stored as extras, every changed claim in one update.
export function useClaimPodFigures(
  claims: Pick<ResourceList, "state" | "status" | "updateExtra">,
  contexts: Accessor<string[]>,
  isSleeping?: Accessor<boolean>,
  seams: { clock?: RecountClock; random?: () => number; deps?: Partial<WatchDeps>; cache?: ResourceCache } = {},
) {
  const cache = seams.cache ?? resourceCache();
  const pods = useResourceList("v1", "Pod", {}, { deps: seams.deps, cache, contexts, namespaces: () => [], isSleeping });
  const settler = createSettler(
    () => {
      // Summing before both lists have loaded would only hold the first real figures back.
      if (pods.status.loading || claims.status.loading) return false;
      timed("tessaryn:claim-figures", { pods: pods.state.rows.length }, () => {
        const objects = [];
        for (const r of pods.state.rows) {
          const object = cache.get({ context: r.context, apiVersion: "v1", kind: "Pod", namespace: r.namespace, name: r.name });
          if (object) objects.push({ context: r.context, object });
        }
        const changes = changedClaimFigures(claims.state.rows, countNodePods(objects));
        if (changes.length > 0) claims.updateExtra(changes);
      });
      return true;
    },
    seams.clock ?? systemClock,
    seams.random,
  );
  createEffect(
    // Every change of a pod or a claim, also in place.
    on([() => pods.state.version, () => claims.state.version, () => pods.status.loading || claims.status.loading], () => settler.changed()),
  );
  onCleanup(() => settler.stop());
}
