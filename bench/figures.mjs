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

// One figure of a benchmark: samples give their median and 95th percentile, a
// single number its value; a goal {median?, p95?, value?, most?} is printed beside it
// with whether the figure meets it. Under beforeAndAfter the figure is also
// handed to the parent run.
export function figure(name, samples, goal = {}, unit = "ms") {
  const f = Array.isArray(samples)
    ? { name, unit, n: samples.length, median: quantile(samples, 0.5), p95: quantile(samples, 0.95), max: samples.length ? Math.max(...samples) : NaN, goal }
    : { name, unit, value: samples, goal };
  console.log(`${name}: ${figureText(f)}${goalText(f)}`);
  if (process.env.TESSARYN_BENCH_SIDE) console.log(`@figure ${JSON.stringify(f)}`);
  return f;
}

const num = (v, unit) => (unit === "ms" ? ms(v) : `${Number.isInteger(v) ? v : v.toFixed(1)}${unit ? ` ${unit}` : ""}`);
const figureText = (f) => ("value" in f ? num(f.value, f.unit) : `median ${num(f.median, f.unit)}, p95 ${num(f.p95, f.unit)}, max ${num(f.max, f.unit)} (${f.n})`);

function goalText(f) {
  const parts = [];
  let met = true;
  for (const [k, limit] of Object.entries(f.goal ?? {})) {
    const v = k === "value" ? f.value : k === "most" ? f.max : f[k];
    parts.push(`${k === "value" ? "" : `${k === "most" ? "max" : k} `}≤ ${num(limit, f.unit)}`);
    met &&= v <= limit;
  }
  return parts.length ? `  [goal ${parts.join(", ")}: ${met ? "met" : "NOT MET"}]` : "";
}

// Before and after in one run: when TESSARYN_BIN_BEFORE names an earlier build
// of the application, the benchmark's scenario runs once with it and once with
// TESSARYN_BIN (each in a process of its own, the same arguments), and every
// figure is printed again at the end with both sides beside its goal. Without
// it the scenario runs once.
export async function beforeAndAfter(scenario) {
  const before = process.env.TESSARYN_BIN_BEFORE;
  if (!before || process.env.TESSARYN_BENCH_SIDE) return scenario();
  const { spawn } = await import("node:child_process");
  const { createInterface } = await import("node:readline");
  const sides = {};
  for (const [side, bin] of [["before", before], ["after", process.env.TESSARYN_BIN]]) {
    const figures = (sides[side] = []);
    const env = { ...process.env, TESSARYN_BENCH_SIDE: side };
    if (bin) env.TESSARYN_BIN = bin;
    else delete env.TESSARYN_BIN;
    const child = spawn(process.execPath, process.argv.slice(1), { env, stdio: ["ignore", "pipe", "inherit"] });
    createInterface({ input: child.stdout }).on("line", (line) => {
      if (line.startsWith("@figure ")) figures.push(JSON.parse(line.slice("@figure ".length)));
      else console.log(`[${side}] ${line}`);
    });
    const code = await new Promise((r) => child.on("exit", r));
    if (code !== 0) console.log(`[${side}] ended with ${code}`);
  }
  console.log("\nbefore → after");
  for (const after of sides.after) {
    const was = sides.before.find((f) => f.name === after.name);
    console.log(`${after.name}: ${was ? figureText(was) : "-"} → ${figureText(after)}${goalText(after)}`);
  }
}
