// The log viewer in headless chromium against `tessaryn --serve` and the fake
// API server's line generator. Each figure is printed with its median and 95th
// percentile beside the goal:
//   - following 3 pods at 1,000 lines/s each, with line wrap on and off: lines
//     shown per second, lines and seconds behind (during the run and at its
//     end), frame times, input delay of keystrokes, rows in the document,
//     layouts per frame, and the way from the generator to the page;
//   - 100,000 initial lines (10 pods): the time to show them after they
//     arrived, and the native side's time to bring them;
//   - at 100,000 entries, wrap on and off: scrolling frames, find and filter
//     answers after the term's 250 ms delay, rows in the document, JS heap.
//
//   node bench/log_viewer_bench.mjs [seconds of following, 20] [--profile] [--before BINARY]
//
// --before runs the same figures first against another build of the
// application (one whose UI is the code before a change) and prints each pair
// side by side. --profile writes a CPU profile of each follow run into the
// working directory and prints the functions with the most self time.
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM).
import { execFile } from "node:child_process";
import { readdir, readFile, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const args = process.argv.slice(2);
const PROFILE = args.includes("--profile");
const JSON_OUT = args.includes("--json");
const BEFORE = args.includes("--before") ? args[args.indexOf("--before") + 1] : undefined;
const SECONDS = Number(args.find((a, i) => /^\d+$/.test(a) && args[i - 1] !== "--before") || 20);

// The figures of the build before, taken first in a process of their own.
async function takeBefore() {
  const flags = [String(SECONDS), "--json", ...(PROFILE ? ["--profile"] : [])];
  const { stdout, stderr } = await promisify(execFile)(process.execPath, [fileURLToPath(import.meta.url), ...flags], {
    env: { ...process.env, TESSARYN_BIN: BEFORE },
    maxBuffer: 1 << 24,
  });
  if (stderr) console.log(`the build before:\n${stderr}`);
  return JSON.parse(stdout);
}
const before = BEFORE ? await takeBefore() : undefined;
const FOLLOWED = 3;
const RATE = 1000;
const INITIAL = 100_000;
const INITIAL_PODS = 10;
const KEY_EVERY_MS = 200;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const control = (method, path, body) => cluster.control(method, path, body);

// Every page records, as its socket's worker hands them on, when each
// generated line (pod, number) arrived and when the generator made it, both on
// the page's clock; and, for keystrokes, how long they waited and when the next frame came.
await browser.context.addInitScript(() => {
  const wire = { arrived: [], made: [], lines: 0, firstAt: undefined, lastAt: undefined, keys: [], long: [] };
  window.__lines = wire;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) wire.long.push([e.startTime, e.duration]);
  }).observe({ type: "longtask", buffered: true });
  const Native = window.Worker;
  window.Worker = class extends Native {
    constructor(...a) {
      super(...a);
      this.addEventListener("message", (e) => {
        let batch;
        try {
          batch = JSON.parse(e.data.text);
        } catch {
          return;
        }
        if (!Array.isArray(batch)) return;
        const now = performance.now();
        for (const m of batch) {
          const ev = m.kind === "channel" ? m.message : undefined;
          if (!ev || (ev.event !== "initial" && ev.event !== "logs") || !Array.isArray(ev.data)) continue;
          for (const l of ev.data) {
            if (!/#\d+/.test(l.bodyPlain ?? "")) continue;
            wire.arrived.push(now);
            wire.made.push(Date.parse(l.timestamp) - performance.timeOrigin);
            wire.lines++;
          }
          wire.firstAt ??= now;
          wire.lastAt = now;
        }
      });
    }
  };
  window.addEventListener(
    "keydown",
    (e) => {
      const handled = performance.now();
      requestAnimationFrame(() => wire.keys.push({ delay: handled - e.timeStamp, frame: performance.now() - e.timeStamp }));
    },
    true,
  );
});

const pod = (namespace, name) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace, name },
  spec: { containers: [{ name: "app", image: "i" }] },
  status: { phase: "Running" },
});
const podNames = (n) => Array.from({ length: n }, (_, i) => `api-7d9f8-p${i}`);
const open = (namespace, names) => {
  const pods = JSON.stringify(names.map((name) => ({ context: "fake-token", namespace, name })));
  return browser.open(`${app.origin}/explore/fake-token?path=${encodeURIComponent(`/logs?pods=${encodeURIComponent(pods)}`)}#key=${app.key}`);
};

const heap = (page) => page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
const domRows = (page) => page.locator("[data-testid=log-list] .log-row").count();
const fig = (samples, unit = "ms") => {
  const f = unit === "ms" ? ms : (v) => `${v.toFixed(0)}${unit}`;
  return samples.length ? `median ${f(quantile(samples, 0.5))}, p95 ${f(quantile(samples, 0.95))}, max ${f(Math.max(...samples))}` : "no samples";
};
// Figures by section, printed at the end (with those of the build before, when taken).
const figures = [];
const section = (title) => figures.push({ title, lines: [] });
const line = (label, value, goal) => figures.at(-1).lines.push({ label, value, goal });
const note = (text) => (JSON_OUT ? console.error(text) : console.log(text));
function print() {
  if (JSON_OUT) return console.log(JSON.stringify(figures));
  for (const s of figures) {
    console.log(s.title);
    const was = before?.find((b) => b.title === s.title);
    for (const l of s.lines) {
      const goal = l.goal ? `   (goal ${l.goal})` : "";
      if (!before) console.log(`  ${l.label.padEnd(36)} ${l.value}${goal}`);
      else {
        console.log(`  ${l.label}${goal}`);
        console.log(`    before: ${was?.lines.find((b) => b.label === l.label)?.value ?? "-"}`);
        console.log(`    after:  ${l.value}`);
      }
    }
  }
}

async function setWrap(page, wrap) {
  const settings = page.getByTestId("log-viewer").getByRole("button", { name: "Settings" });
  await settings.click({ timeout: SLOW_MS });
  const item = page.getByRole("menuitem", { name: "Line Wrap" });
  const on = /✓|true/.test(((await item.textContent()) ?? "") + ((await item.getAttribute("aria-checked")) ?? ""));
  if (on !== wrap) await item.click({ timeout: SLOW_MS });
  await page.mouse.click(5, 700);
}

// A build whose page stays busy for minutes answers late or not at all: a
// figure it cannot give reads as the reason, and the run goes on.
const SLOW_MS = 180_000;
async function measured(title, run) {
  try {
    await run();
  } catch (e) {
    if (figures.at(-1)?.title !== title) section(title);
    line("not measured", String(e.message ?? e).split("\n")[0]);
  }
}

// Inside the page, every frame: how far the list shows the lines that
// arrived. The live lines are appended in the order they arrive, after the
// entries the list held before, so the last row's index tells how many of them
// the view has reached (lines that came and went past within one frame count
// as shown); also how late the first line not reached is, and the rows in the
// document.
function watchShown() {
  const wire = window.__lines;
  const list = document.querySelector("[data-testid=log-list]");
  const lastIndex = () => {
    const rows = list.querySelectorAll(".log-row");
    return rows.length ? Number(rows[rows.length - 1].getAttribute("data-index")) : -1;
  };
  const seen = { base: lastIndex() + 1, shown: 0, behindLines: [], behindMs: [], rows: [] };
  window.__shown = seen;
  const frame = (now) => {
    seen.shown = Math.min(wire.lines, Math.max(seen.shown, lastIndex() - seen.base + 1));
    seen.rows.push(list.querySelectorAll(".log-row").length);
    seen.behindLines.push(wire.lines - seen.shown);
    seen.behindMs.push(seen.shown < wire.lines ? performance.now() - wire.arrived[seen.shown] : 0);
    seen.raf = requestAnimationFrame(frame);
  };
  seen.raf = requestAnimationFrame(frame);
}

// Time on a CPU and time waiting for one (runnable, on a run queue), in
// nanoseconds, of this benchmark's child processes (the application, the fake
// API server, the browser with its own children), and of the application's
// threads on a CPU.
async function cpuTimes() {
  const parents = new Map();
  const comms = new Map();
  for (const d of await readdir("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = await readFile(`/proc/${d}/stat`, "utf8");
      parents.set(Number(d), Number(s.slice(s.lastIndexOf(")") + 2).split(" ")[1]));
      comms.set(Number(d), s.slice(s.indexOf("(") + 1, s.lastIndexOf(")")));
    } catch {}
  }
  const tasks = async (pid) => {
    const out = [];
    for (const t of await readdir(`/proc/${pid}/task`).catch(() => [])) {
      try {
        const [run, wait] = (await readFile(`/proc/${pid}/task/${t}/schedstat`, "utf8")).split(" ").map(Number);
        const stat = await readFile(`/proc/${pid}/task/${t}/stat`, "utf8");
        out.push({ name: `${stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"))} ${t}`, run, wait });
      } catch {}
    }
    return out;
  };
  const within = (root) => [root, ...[...parents].filter(([, pp]) => pp === root).flatMap(([pid]) => within(pid))];
  const groups = {};
  const threads = {};
  for (const [pid, pp] of parents) {
    if (pp !== process.pid) continue;
    const name = comms.get(pid).startsWith("chrom") ? "browser" : comms.get(pid);
    const g = (groups[name] ??= { run: 0, wait: 0 });
    for (const p of within(pid))
      for (const t of await tasks(p)) {
        g.run += t.run;
        g.wait += t.wait;
        if (name === "tessaryn") threads[t.name] = t.run;
      }
  }
  return { at: Date.now(), groups, threads };
}
// Per process group, percent of one core on a CPU and waiting for one; and the
// application's busiest thread.
function cpuFigure(a, b) {
  const per = (ns) => `${((100 * ns) / 1e6 / (b.at - a.at)).toFixed(0)}%`;
  const groups = Object.keys(b.groups).map(
    (g) => `${g} ${per(b.groups[g].run - (a.groups[g]?.run ?? 0))} (waiting ${per(b.groups[g].wait - (a.groups[g]?.wait ?? 0))})`,
  );
  const [thread, ns] = Object.keys(b.threads)
    .map((t) => [t, b.threads[t] - (a.threads[t] ?? 0)])
    .sort((x, y) => y[1] - x[1])[0] ?? ["-", 0];
  return `${groups.join(", ")}; the application's busiest thread (${thread.replace(/ \d+$/, "")}) ${per(ns)}`;
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// The functions with the most self time in a CPU profile.
function hottest(profile, n = 12) {
  const self = new Map();
  const dt = new Map();
  profile.samples.forEach((id, i) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0)));
  let total = 0;
  for (const node of profile.nodes) {
    const t = dt.get(node.id) ?? 0;
    total += t;
    const f = node.callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + t);
  }
  return [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, t]) => `${((100 * t) / total).toFixed(1)}% ${k}`);
}

const followTitle = (wrap) => `following ${FOLLOWED} pods x ${RATE} lines/s for ${SECONDS} s, line wrap ${wrap ? "on" : "off"}:`;
async function follow(wrap) {
  const ns = `bench-follow-${wrap ? "wrap" : "nowrap"}`;
  const names = podNames(FOLLOWED);
  await control("POST", "/_fake/objects", names.map((n) => pod(ns, n)));
  // One line each (not counted: it has no number), so the viewer leaves its waiting state.
  for (const n of names) await control("POST", "/_fake/logs", { namespace: ns, pod: n, container: "app", lines: ["ready"] });
  const page = await open(ns, names);
  await page.locator("[data-testid=log-list] .log-row").first().waitFor({ timeout: 30_000 });
  await setWrap(page, wrap);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  if (PROFILE) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
  }
  const started = Date.now();
  for (const n of names) await control("POST", "/_fake/logs", { namespace: ns, pod: n, container: "app", generate: { perSecond: RATE, seconds: SECONDS } });
  // The figures of the run count from its first line on the page.
  await page.evaluate(watchShown);
  await page.waitForFunction(() => window.__lines.lines > 0, null, { timeout: 30_000, polling: "raf" });
  await page.evaluate(() => (window.__lines.keys = []));
  await watchFrames(page);
  const m0 = await metrics(cdp);
  const c0 = await cpuTimes();
  // Keystrokes the viewer does not act on, all along.
  let typing = true;
  const keys = (async () => {
    while (typing) {
      await page.keyboard.press("Shift");
      await new Promise((r) => setTimeout(r, KEY_EVERY_MS));
    }
  })();
  await new Promise((r) => setTimeout(r, SECONDS * 1000 - (Date.now() - started)));
  // At the end of the generation, 1 s later, then until every line is shown (or 60 s).
  const progress = () =>
    page.evaluate(() => ({ arrived: window.__lines.lines, shown: window.__shown.shown, ms: window.__shown.behindMs.at(-1) ?? 0 }));
  const atEnd = await progress();
  await new Promise((r) => setTimeout(r, 1000));
  const oneLater = await progress();
  // What the run cost, up to here.
  typing = false;
  await keys;
  const m1 = await metrics(cdp);
  const c1 = await cpuTimes();
  const { frames, long } = await stopFrames(page);
  const seen = await page.evaluate(() => ({ behindMs: window.__shown.behindMs, rows: window.__shown.rows, keys: window.__lines.keys }));
  if (PROFILE) {
    const { profile } = await cdp.send("Profiler.stop");
    const file = `log-viewer-follow-${wrap ? "wrap" : "nowrap"}.cpuprofile`;
    await writeFile(file, JSON.stringify(profile));
    note(`CPU profile of following, line wrap ${wrap ? "on" : "off"}, in ${file}; most self time:`);
    for (const l of hottest(profile)) note(`    ${l}`);
  }
  const generated = FOLLOWED * RATE * SECONDS;
  const until = (what) =>
    page
      .waitForFunction(
        ([what, n]) => (what === "arrived" ? window.__lines.lines : window.__shown.shown) >= n,
        [what, generated],
        { timeout: 60_000, polling: 100 },
      )
      .then(() => Date.now() - started - SECONDS * 1000)
      .catch(() => NaN);
  const allArrived = await until("arrived");
  const allShown = await until("shown");
  // Every tenth line: from the generator's stamp to its arrival at the page.
  const native = await page.evaluate(() => {
    cancelAnimationFrame(window.__shown.raf);
    const w = window.__lines;
    return w.arrived.filter((_, k) => k % 10 === 0).map((at, k) => at - w.made[k * 10]);
  });
  const layouts = m1.LayoutCount - m0.LayoutCount;
  const seconds = m1.Timestamp - m0.Timestamp || SECONDS;
  const after60 = (t) => (Number.isNaN(t) ? "not within 60 s" : `${t} ms`);
  section(followTitle(wrap));
  line("lines shown per second", `${(oneLater.shown / SECONDS).toFixed(0)} of ${generated / SECONDS}`, `${generated / SECONDS}`);
  line("at the end: arrived, shown", `${atEnd.arrived}, ${atEnd.shown} of ${generated}`);
  line("1 s later: arrived, shown", `${oneLater.arrived}, ${oneLater.shown} (screen ${ms(oneLater.ms)} behind)`, "all shown");
  line("all arrived after the end", after60(allArrived));
  line("all shown after the end", after60(allShown), "≤ 1,000 ms");
  line("screen behind arrivals", fig(seen.behindMs));
  line("frame time", fig(frames), "p95 ≤ 50 ms");
  line("long tasks", `${long.length}, total ${ms(long.reduce((a, b) => a + b, 0))}, longest ${ms(long.length ? Math.max(...long) : 0)}`);
  line("keystroke input delay", fig(seen.keys.map((k) => k.delay)), "p95 ≤ 100 ms");
  line("keystroke to next frame", fig(seen.keys.map((k) => k.frame)));
  line("rows in the document", fig(seen.rows, ""), "tens");
  line("layouts per frame", `${(layouts / Math.max(1, frames.length)).toFixed(2)} (${layouts} in ${frames.length} frames)`, "≤ 1");
  line("main thread per second", `script ${ms((1000 * (m1.ScriptDuration - m0.ScriptDuration)) / seconds)}, layout ${ms((1000 * (m1.LayoutDuration - m0.LayoutDuration)) / seconds)}, style ${ms((1000 * (m1.RecalcStyleDuration - m0.RecalcStyleDuration)) / seconds)}`);
  line("generator to page (native path)", fig(native));
  line("CPU, of one core", cpuFigure(c0, c1));
  line("machine load (1 min)", (await readFile("/proc/loadavg", "utf8")).split(" ")[0]);
  await cdp.detach();
  await page.close();
}

// In the page: sets the search box to `text` and answers the milliseconds
// until the element of test id `target` reads `pattern`, looked at every frame.
function typeAndWait([text, pattern, target]) {
  const box = document.querySelector(".log-search-input");
  const started = performance.now();
  box.value = text;
  box.dispatchEvent(new InputEvent("input", { bubbles: true }));
  const re = new RegExp(pattern);
  return new Promise((resolve) => {
    const check = () => {
      const el = document.querySelector(`[data-testid=${target}]`);
      if (el && re.test(el.textContent ?? "")) resolve(performance.now() - started);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

try {
  for (const wrap of [true, false]) await measured(followTitle(wrap), () => follow(wrap));

  // 100,000 initial lines.
  const ns = "bench-initial";
  const names = podNames(INITIAL_PODS);
  await control("POST", "/_fake/objects", names.map((n) => pod(ns, n)));
  for (const n of names) await control("POST", "/_fake/logs", { namespace: ns, pod: n, container: "app", generate: { count: INITIAL / INITIAL_PODS } });
  const c0 = await cpuTimes();
  const page = await open(ns, names);
  page.setDefaultTimeout(SLOW_MS);
  // The moment a row holds the last entry's index, watched every frame.
  await page.evaluate((last) => {
    const seen = (window.__initial = { opened: performance.now() });
    const frame = () => {
      if (document.querySelector(`[data-testid=log-list] [data-index="${last}"]`)) seen.shown = performance.now();
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, INITIAL - 1);
  await page.waitForFunction(() => window.__initial.shown !== undefined, null, { timeout: 300_000, polling: 250 });
  const c1 = await cpuTimes();
  const initial = await page.evaluate(() => {
    const w = window.__lines;
    // The main thread's long tasks while the lines arrived.
    const busy = w.long.filter(([t]) => t >= w.firstAt && t <= w.lastAt).reduce((sum, [, d]) => sum + d, 0);
    return { ...window.__initial, first: w.firstAt, last: w.lastAt, lines: w.lines, busy };
  });
  section(`${INITIAL.toLocaleString("en")} initial lines from ${INITIAL_PODS} pods:`);
  line("all shown after the last arrived", ms(initial.shown - initial.last), "≤ 2,000 ms");
  line("lines arrived", `${initial.lines}`);
  line("page open to first arrival", ms(initial.first - initial.opened));
  line("first to last arrival (native path)", `${ms(initial.last - initial.first)}, the page busy in long tasks ${ms(initial.busy)} of it`);
  line("CPU until shown, of one core", cpuFigure(c0, c1));
  line("JS heap", `${((await heap(page)) / 1e6).toFixed(0)} MB`);

  for (const wrap of [true, false]) {
    const title = `at ${INITIAL.toLocaleString("en")} entries, line wrap ${wrap ? "on" : "off"}:`;
    await measured(title, () => scrollAndSearch(page, wrap, title));
  }
  await page.close();
  print();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}

// Scrolling, find and filter at 100,000 entries.
async function scrollAndSearch(page, wrap, title) {
  section(title);
  await setWrap(page, wrap);
  const list = await page.getByTestId("log-list").boundingBox();
  await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
  await watchFrames(page);
  for (let i = 0; i < 60; i++) {
    await page.mouse.wheel(0, -800);
    await page.waitForTimeout(16);
  }
  const { frames } = await stopFrames(page);
  line("scroll frame time", `${fig(frames)} (${(frames.length / (frames.reduce((a, b) => a + b, 0) / 1000)).toFixed(0)} frames/s)`);
  line("rows in the document", `${await domRows(page)}`, "tens");

  // Each answer less the term's 250 ms delay; three rounds each.
  const finds = [];
  const filters = [];
  for (let round = 0; round < 3; round++) {
    finds.push((await page.evaluate(typeAndWait, [round % 2 ? "upstream" : "reset by", "matches$", "find-status"])) - 250);
    await page.getByRole("button", { name: "Toggle Filter" }).click();
    filters.push((await page.evaluate(typeAndWait, [round % 2 ? "upstream" : "reset by", "logs$", "find-status"])) - 250);
    filters.push((await page.evaluate(typeAndWait, [`${round % 2 ? "upstream" : "reset by"}x`, "No Matches", "log-status"])) - 250);
    await page.getByRole("button", { name: "Toggle Inverse Filter" }).click();
    await page.getByRole("button", { name: "Toggle Find" }).click();
    await page.evaluate(typeAndWait, ["", ".*", "log-list"]);
  }
  line("find: term to \"{n} matches\"", fig(finds), "≤ 200 ms after the delay");
  line("filter: term to paint", fig(filters), "≤ 200 ms after the delay");
  line("JS heap", `${((await heap(page)) / 1e6).toFixed(0)} MB`);
}
