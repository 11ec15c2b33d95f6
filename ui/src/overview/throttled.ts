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

// The rows of a list, read so that the caller also hears of rows changed in
// place: a watch update changes a row's resourceVersion, a metrics update its usage.
export function trackedRows<T extends { resourceVersion: string; cpuUsage?: number; memoryUsage?: number }>(rows: readonly T[]): readonly T[] {
  for (const r of rows) void (r.resourceVersion, r.cpuUsage, r.memoryUsage);
  return rows;
}
