// User-timing entries seen by the browser's performance tools and by any
// PerformanceObserver of "measure" entries. The mark and the measure leave
// the timeline buffer at once, so work timed for hours keeps nothing; an
// observer has each measure queued all the same.
export function timed<T>(name: string, detail: unknown, work: () => T): T {
  const timing = globalThis.performance;
  if (typeof timing?.mark !== "function" || typeof timing.measure !== "function") return work();
  const start = `${name}:start`;
  timing.mark(start);
  try {
    return work();
  } finally {
    timing.measure(name, { start, detail });
    timing.clearMarks(start);
    timing.clearMeasures(name);
  }
}
