// Figures shared by the browser benchmarks: quantiles, milliseconds, and frame
// times with long tasks measured inside a page.

export const quantile = (samples, q) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
};
export const ms = (v) => `${v.toFixed(1)} ms`;

// Frame times and long tasks from inside the page, from now on.
export async function watchFrames(page) {
  await page.evaluate(() => {
    const w = window;
    w.__bench = { frames: [], long: [] };
    let last = performance.now();
    const frame = (t) => {
      w.__bench.frames.push(t - last);
      last = t;
      w.__bench.raf = requestAnimationFrame(frame);
    };
    w.__bench.raf = requestAnimationFrame(frame);
    w.__bench.observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__bench.long.push(e.duration);
    });
    w.__bench.observer.observe({ type: "longtask", buffered: false });
  });
}
export async function stopFrames(page) {
  return page.evaluate(() => {
    const b = window.__bench;
    cancelAnimationFrame(b.raf);
    b.observer.disconnect();
    return { frames: b.frames.slice(1), long: b.long };
  });
}

// Records frame gaps, long tasks, the list's flushes and the moments the first
// row and the full count show. The list takes its flush measures off the
// timeline at once: only an observer sees them.
export function observeList(count) {
  const seen = { frames: [], longTasks: [], flushes: [], firstRow: undefined, fullCount: undefined };
  window.__bench = seen;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) seen.longTasks.push(e.duration);
  }).observe({ type: "longtask", buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "tessaryn:list-flush") seen.flushes.push(e.duration);
  }).observe({ type: "measure" });
  let last;
  const frame = (now) => {
    if (last !== undefined && seen.recording) seen.frames.push(now - last);
    last = now;
    if (seen.firstRow === undefined && document.querySelector("[role=row][data-row]")) seen.firstRow = now;
    if (seen.fullCount === undefined && document.querySelector("[data-testid=row-count]")?.textContent === count) seen.fullCount = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
