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

// With TESSARYN_BENCH_PROFILE set, a CPU profile of the page while fn runs,
// printed as the functions that took the most of it by self time: what holds a
// figure back. Names read best with a bundle built without minifying.
export async function profiled(page, what, fn) {
  if (!process.env.TESSARYN_BENCH_PROFILE) return fn();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 250 });
  await cdp.send("Profiler.start");
  try {
    return await fn();
  } finally {
    const { profile } = await cdp.send("Profiler.stop");
    await cdp.detach();
    printProfile(what, profile);
  }
}

function printProfile(what, profile, top = 20) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  let busy = 0;
  profile.samples.forEach((id, i) => {
    const f = nodes.get(id).callFrame;
    const ms = (profile.timeDeltas[i] ?? 0) / 1000;
    if (f.functionName === "(idle)") return;
    const where = f.url ? ` ${f.url.split("/").pop().replace(/-[\w-]{8}\.js$/, ".js")}:${f.lineNumber + 1}` : "";
    const key = `${f.functionName || "(anonymous)"}${where}`;
    self.set(key, (self.get(key) ?? 0) + ms);
    busy += ms;
  });
  console.log(`profile of ${what}: ${busy.toFixed(0)} ms busy; by self time:`);
  for (const [key, t] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`  ${t.toFixed(1).padStart(8)} ms ${((100 * t) / busy).toFixed(1).padStart(5)}%  ${key}`);
}

// With TESSARYN_BENCH_TRACE set, a trace of the page while fn runs, printed as
// the renderer main thread's events by self time: the part of a task that a
// script profile shows only as "(program)" (style, layout, paint, messages).
export async function traced(page, what, fn) {
  if (!process.env.TESSARYN_BENCH_TRACE) return fn();
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  const includedCategories = ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink", "toplevel"];
  await cdp.send("Tracing.start", { traceConfig: { includedCategories }, transferMode: "ReportEvents" });
  try {
    return await fn();
  } finally {
    await cdp.send("Tracing.end");
    await complete;
    await cdp.detach();
    printTrace(what, events);
  }
}

function printTrace(what, events, top = 20) {
  const mains = new Set(
    events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  const byThread = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (e.ph !== "X" || !mains.has(key) || e.dur === undefined) continue;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  // The page's renderer is the main thread with the most time in events.
  const span = (list) => list.reduce((sum, e) => sum + e.dur, 0);
  const list = [...byThread.values()].sort((a, b) => span(b) - span(a))[0] ?? [];
  list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  // Events nest by time: an event's self time is its length less its children's.
  const self = new Map();
  const stack = [];
  let busy = 0;
  const close = () => {
    const done = stack.pop();
    self.set(done.name, (self.get(done.name) ?? 0) + done.self);
  };
  for (const e of list) {
    while (stack.length && stack[stack.length - 1].end <= e.ts) close();
    if (stack.length) stack[stack.length - 1].self -= e.dur;
    else busy += e.dur;
    stack.push({ end: e.ts + e.dur, self: e.dur, name: e.name });
  }
  while (stack.length) close();
  console.log(`trace of ${what}: renderer main thread ${(busy / 1000).toFixed(0)} ms in top-level events; by self time:`);
  for (const [name, t] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`  ${(t / 1000).toFixed(1).padStart(8)} ms ${((100 * t) / busy).toFixed(1).padStart(5)}%  ${name}`);
}

// Both of the above over fn, as the environment asks: the trace around the profile.
export const examined = (page, what, fn) => traced(page, what, () => profiled(page, what, fn));
