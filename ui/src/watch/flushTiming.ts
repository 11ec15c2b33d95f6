// User-timing entries for a list's flush, seen by the browser's performance
// tools and by any PerformanceObserver of "measure" entries. The marks and the
// measure leave the timeline buffer at once, so a list that flushes for hours
// keeps nothing; an observer has each measure queued all the same.
export const LIST_FLUSH = "tessaryn:list-flush";
const START = `${LIST_FLUSH}:start`;

export interface FlushDetail {
  kind: string;
  changes: number;
}

export function timedFlush(detail: FlushDetail, apply: () => void): void {
  const timing = globalThis.performance;
  if (typeof timing?.mark !== "function" || typeof timing.measure !== "function") return apply();
  timing.mark(START);
  try {
    apply();
  } finally {
    timing.measure(LIST_FLUSH, { start: START, detail });
    timing.clearMarks(START);
    timing.clearMeasures(LIST_FLUSH);
  }
}
