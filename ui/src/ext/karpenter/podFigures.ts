import { createEffect, on, onCleanup, type Accessor } from "solid-js";
import { changedPodFigures, type NodePodCounts } from "../../kinds/node/counts";
import { storePodFigures, systemClock, type RecountClock } from "../../kinds/node/podCounts";
import { resourceCache, useResourceList, type ResourceCache, type ResourceList, type Row, type WatchDeps } from "../../watch";
import { POOL_VERSION } from "./row";

export const SETTLE_MS = 2000;
const SETTLE_SPREAD = 0.2;

// The figures of the claims whose node's pods differ from what their rows show.
export const changedClaimFigures = (claims: readonly Row[], counts: Map<string, NodePodCounts>) =>
  changedPodFigures(
    claims,
    counts,
    (claim) => (typeof claim.nodeName === "string" ? claim.nodeName : ""),
    (claim) => ({ context: claim.context, apiVersion: POOL_VERSION, kind: "NodeClaim", name: claim.name }),
  );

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
      storePodFigures("tessaryn:claim-figures", pods, cache, claims, changedClaimFigures);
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
