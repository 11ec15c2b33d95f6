import { createEffect, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { defaultWatchDeps } from "../watch";
import { createThrottle, type ThrottleDeps } from "./throttle";

// The panels' periods, in milliseconds.
export const CARD_MS = 200;
export const SLOW_PANEL_MS = 2000;
export const ABNORMAL_USAGE_MS = 5000;

const defaults: ThrottleDeps = { clock: defaultWatchDeps.clock, random: defaultWatchDeps.random };

// `compute` over `source`, recomputed at most once per period; at once while
// the last result was empty, so that a panel fills as soon as rows come.
export function throttledMemo<S, R>(source: Accessor<S>, compute: (s: S) => R, options: { period: number; empty: (r: R) => boolean; deps?: ThrottleDeps }): Accessor<R> {
  const [result, setResult] = createSignal<R>(compute(untrack(source)), { equals: false });
  const throttle = createThrottle(() => setResult(() => compute(untrack(source))), options.period, options.deps ?? defaults);
  createEffect(on(source, () => throttle.request(options.empty(untrack(result))), { defer: true }));
  onCleanup(() => throttle.stop());
  return result;
}
