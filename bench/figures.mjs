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
