// The terminal dock with real local shells (each with a kubeconfig for the
// fake API server's context), in headless chromium against `tessaryn --serve`
// or, with --window, in the GTK window under a virtual display:
//   - `cat` of 20 MB through one pane, 31 times, alternated with the same
//     bytes written straight into an emulator of the pane's size and options
//     in the same page (the ceiling for the pane on this machine): each rate
//     from its start to the first frame that shows the last line, frame times
//     meanwhile, and the ratio of the two (of their medians, and the median
//     of each pane cat's over the emulator's that follows it);
//   - key to echo at an idle prompt, alternated in blocks with the emulator
//     alone echoing its own keys: from the key event to the echo in the rows;
//     (these two in terminal_dock_page.js, the same in both modes)
//   - a hidden pane whose shell prints without pause: main-thread time and
//     invokes per second, beside the same with no output;
//   - invokes per second with eight idle panes;
//   - JS heap with eight panes whose scrollback is full.
// The last three only in chromium. Cat and echo run in a page of their own,
// in a chromium that no test library drives (cdp_pipe.mjs says why).
//
//   node bench/terminal_dock_bench.mjs [--window] [--trace=FILE] [megabytes, 20]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM); --window runs build/bin/tessaryn_terminal_dock_window
// (TESSARYN_DOCK_WINDOW_BIN). --trace writes a Chromium trace of the cat and
// echo part, with the page's script sampled (which functions took the main
// thread's time). With TESSARYN_BEFORE_BIN set to another build of the application
// (with --window: of that runner) the figures are taken with each in turn,
// that one first, and printed side by side with their goals.
import { spawn } from "node:child_process";
import { readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { ms, quantile } from "./figures.mjs";

const flags = process.argv.slice(2).filter((a) => a.startsWith("--"));
const WINDOW = flags.includes("--window");
const TRACE = flags.find((f) => f.startsWith("--trace="))?.slice("--trace=".length);
const MEGABYTES = Number(process.argv.slice(2).find((a) => !a.startsWith("--")) || 20);
const FIGURES_MARK = "figures ";
const CHILD_LIMIT_MS = 30 * 60_000;
// Each side's cats. The machine's speed moves from one cat to the next in
// the same run (the emulator's parse of the same bytes takes up to twice as
// long), so a side's rate moves by half and more, and a pair's ratio falls
// anywhere from a quarter to twice: with eleven pairs the medians still moved
// by a tenth from run to run, so it takes thirty-one.
const CAT_RUNS = 31;
const KEYS = 100;
// Between keys: a fast typist's pace (and up to a frame more).
const KEY_PAUSE_MS = 60;
const ROOT = join(import.meta.dirname, "..");
const PAGE_SCRIPT = join(import.meta.dirname, "terminal_dock_page.js");
const EMULATOR_LIB = join(ROOT, "ui", "node_modules", "@xterm", "xterm", "lib", "xterm.js");
const LAST_LINE = "last-line-of-the-file";

// Each figure: its key, how it reads, its goal.
const FIGURES = [
  ["catRate", `cat rate through the pane, median of ${CAT_RUNS} (MB/s)`, ""],
  ["catRateLow", `cat rate through the pane, slowest of ${CAT_RUNS} (MB/s)`, ""],
  ["emulatorRate", `the emulator alone, median of ${CAT_RUNS} (MB/s)`, ""],
  ["catRatio", "pane / emulator alone, medians", "≥ 0.9"],
  ["catRatioPaired", `pane / emulator alone, median of the ${CAT_RUNS} pairs`, "≥ 0.9"],
  ["catFrameP50", "frame time during cat, p50 (ms)", ""],
  ["catFrameP95", "frame time during cat, p95 (ms)", "≤ 50"],
  ["catFrameMax", "frame time during cat, max (ms)", ""],
  ["emulatorFrameP95", "frame time, the emulator alone, p95 (ms)", ""],
  ["echoP50", "key to echo in the pane, p50 (ms)", ""],
  ["echoP95", "key to echo in the pane, p95 (ms)", ""],
  ["echoP99", "key to echo in the pane, p99 (ms)", ""],
  ["emulatorEchoP50", "the emulator's local echo, p50 (ms)", ""],
  ["emulatorEchoP95", "the emulator's local echo, p95 (ms)", ""],
  ["echoRatioP50", "pane / local echo, p50", "≤ 1.5"],
  ["echoRatioP95", "pane / local echo, p95", "≤ 2"],
  ["busyIdle", "main thread in tasks, two idle panes (ms per s)", ""],
  ["busyHidden", "main thread in tasks, a hidden pane printing (ms per s)", "= idle"],
  ["cpuIdle", "main-thread CPU, two idle panes (ms per s)", ""],
  ["cpuHidden", "main-thread CPU, a hidden pane printing (ms per s)", "= idle"],
  ["invokesIdle", "invokes, two idle panes (per s)", ""],
  ["invokesHidden", "invokes, a hidden pane printing (per s)", "= idle"],
  ["invokesEight", `invokes, eight idle panes (per s)`, ""],
  ["heapMB", "JS heap, eight panes of full scrollback (MB)", ""],
];

// The file the pane cats: the bytes the page script writes to the emulator alone.
async function catFile() {
  const file = join(tmpdir(), `tessaryn-dock-bench-${process.pid}.txt`);
  const line = `${"x".repeat(79)}\n`;
  await writeFile(file, line.repeat(Math.ceil((MEGABYTES * 1e6) / line.length)) + `${LAST_LINE}\n`);
  return file;
}

// The emulator alone takes the output in the form the pane's does: a browser's
// page hands the pane the bytes its socket carried, the window its text.
const pageArgs = (file) => ({ megabytes: MEGABYTES, file, runs: CAT_RUNS, keys: KEYS, pause: KEY_PAUSE_MS, bytes: !WINDOW });

// The ratios, from the page script's figures.
function withRatios(f) {
  return {
    ...f,
    catRatio: f.catRate / f.emulatorRate,
    echoRatioP50: f.echoP50 / f.emulatorEchoP50,
    echoRatioP95: f.echoP95 / f.emulatorEchoP95,
  };
}

function report({ size, fontSize, cat, echo, figures: f }) {
  const rates = (r) => r.map((v) => v.toFixed(1)).join(", ");
  console.log(`${MEGABYTES} MB of cat, ${CAT_RUNS} times alternated, ${size} cells of ${fontSize} px, to the first frame showing the last line:`);
  console.log(`  through the pane: ${rates(cat.pane)} MB/s; the emulator alone: ${rates(cat.alone)} MB/s; medians ${f.catRate.toFixed(1)} / ${f.emulatorRate.toFixed(1)} = ${f.catRatio.toFixed(2)}x; ` +
              `pair by pair, median ${f.catRatioPaired.toFixed(2)}x`);
  console.log(`  frame time p50 ${ms(f.catFrameP50)}, p95 ${ms(f.catFrameP95)}, max ${ms(f.catFrameMax)}; the emulator alone p95 ${ms(f.emulatorFrameP95)}`);
  console.log(`key to echo (${echo.pane.length} keys each, alternated in blocks, a key every ${KEY_PAUSE_MS} ms):`);
  console.log(`  the pane p50 ${ms(f.echoP50)}, p95 ${ms(f.echoP95)}, p99 ${ms(f.echoP99)}; the emulator's local echo p50 ${ms(f.emulatorEchoP50)}, p95 ${ms(f.emulatorEchoP95)}; ` +
              `ratios p50 ${f.echoRatioP50.toFixed(2)}x, p95 ${f.echoRatioP95.toFixed(2)}x`);
  if (echo.steps.writeSent.length)
    console.log(`  medians from the key (${echo.steps.writeSent.length} keys): pty_write left ${ms(f.echoWriteSentP50)}, ` +
                `the answer with the echo taken in ${ms(f.echoAnswerTakenP50)}, from there to the echo in the rows ${ms(f.echoAnswerToEchoP50)}`);
}

// Counts the calls the page sends, by command, and notes when each message
// left and when each answer was taken in (terminal_dock_page.js reads them
// round each key); answers are left alone. The page's socket is in a worker:
// the page's messages to it are what it sends, the worker's to the page what
// it receives. (A build whose page holds its socket itself is counted there.)
function countSocketMessages() {
  window.__sent = {};
  window.__socketLog = [];
  const sent = (text) => {
    const cmd = typeof text === "string" ? /"cmd":"([^"]*)"/.exec(text)?.[1] : undefined;
    if (cmd) window.__sent[cmd] = (window.__sent[cmd] ?? 0) + 1;
    window.__socketLog.push({ sent: performance.now(), cmd });
    if (window.__socketLog.length > 10_000) window.__socketLog.splice(0, 5_000);
  };
  const counted = (Native, send) =>
    class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener("message", () => window.__socketLog.push({ received: performance.now() }));
      }
      [send](text, ...rest) {
        sent(text);
        super[send](text, ...rest);
      }
    };
  window.Worker = counted(window.Worker, "postMessage");
  window.WebSocket = counted(window.WebSocket, "send");
}

// Cat and echo (terminal_dock_page.js) in a page of the application of its
// own, in a chromium driven over its pipe (cdp_pipe.mjs), so that what the
// page takes in from its socket is not copied to the driver as well;
// optionally traced. The pane it opened is closed at the end.
async function inPipePage(app, file) {
  const { launchPipeBrowser } = await import("./cdp_pipe.mjs");
  const [lib, script] = await Promise.all([readFile(EMULATOR_LIB, "utf8"), readFile(PAGE_SCRIPT, "utf8")]);
  const browser = await launchPipeBrowser({ width: 1400, height: 900 });
  try {
    const page = await browser.open(`${app.origin}/explore/fake-token?path=/v1/Pod#key=${app.key}`, {
      init: `(${countSocketMessages})()`,
      ready: `window.__TESSARYN_IPC__ && window.__TESSARYN_IPC__.label !== "" && document.querySelector("[data-testid=terminal-dock]")`,
    });
    await page.evaluate(lib);
    const endTrace = TRACE &&
      (await page.trace("devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,toplevel,blink.user_timing,netlog,disabled-by-default-v8.cpu_profiler"));
    const measured = await page.evaluate(`(${script.replace(/^(\/\/.*\n)+/, "")})(${JSON.stringify(pageArgs(file))})`,
                                         CHILD_LIMIT_MS);
    if (endTrace) {
      await writeFile(TRACE, JSON.stringify({ traceEvents: await endTrace() }));
      console.log(`trace of cat and echo: ${TRACE}`);
    }
    await page.evaluate(`(async () => {
      for (const close of document.querySelectorAll('[data-testid=terminal-dock] [role=tab] [aria-label="Close terminal"]')) close.click();
      const until = performance.now() + 10000;
      while (document.querySelector("[data-testid=terminal-dock] [role=tab]")) {
        if (performance.now() > until) throw new Error("the pane did not close");
        await new Promise((r) => setTimeout(r, 50));
      }
    })()`);
    await page.close();
    measured.figures = withRatios(measured.figures);
    return measured;
  } finally {
    await browser.close();
  }
}

const windowRunner = () => process.env.TESSARYN_DOCK_WINDOW_BIN || join(ROOT, "build", "bin", "tessaryn_terminal_dock_window");

// Cat and echo in the GTK window, under a virtual display of its own.
async function measureWindow() {
  const { startFakeCluster } = await import("../e2e/harness.mjs");
  const runner = windowRunner();
  const cluster = await startFakeCluster();
  const file = await catFile();
  try {
    const out = await new Promise((resolve, reject) => {
      const child = spawn(join(ROOT, "tests", "window", "with-display"),
                          [runner, PAGE_SCRIPT, EMULATOR_LIB, JSON.stringify(pageArgs(file))], {
        env: { ...process.env, KUBECONFIG: cluster.kubeconfig, SHELL: "/bin/bash", HISTFILE: "/dev/null" },
        stdio: ["ignore", "pipe", "pipe"],
      });
      let text = "";
      let err = "";
      const limit = setTimeout(() => child.kill("SIGKILL"), CHILD_LIMIT_MS);
      child.stdout.on("data", (d) => (text += d));
      child.stderr.on("data", (d) => (err = (err + d).slice(-4000)));
      child.on("close", (code) => {
        clearTimeout(limit);
        const line = text.split("\n").find((l) => l.startsWith(FIGURES_MARK));
        if (code !== 0 || !line) reject(new Error(`the window runner ended with ${code}:\n${err}`));
        else resolve(JSON.parse(line.slice(FIGURES_MARK.length)));
      });
    });
    out.figures = withRatios(out.figures);
    console.log("in the GTK window:");
    report(out);
    return out.figures;
  } finally {
    await rm(file, { force: true });
    await cluster.stop();
  }
}

async function measure() {
  const { launchBrowser, startApp, startFakeCluster } = await import("../e2e/harness.mjs");
  const PANES = 8;
  const WINDOW_MS = 5000;

  const cluster = await startFakeCluster();
  const app = await startApp({
    preferences: { theme: "dark", terminal: { program: "InApp", linux: { image: "" } } },
    env: { KUBECONFIG: cluster.kubeconfig, SHELL: "/bin/bash", HISTFILE: "/dev/null" },
  });
  const file = await catFile();

  const figures = {};
  const pane = "[data-testid=terminal-dock] [data-session]:not([hidden]) [data-terminal-pane]";
  const rows = `${pane} .xterm-rows`;
  // Read every frame, so from the text alone: `innerText` would lay the page
  // out each time, a cost of the benchmark's and not of the pane's.
  const screenHas = (page, text, timeout = 600_000) =>
    page.waitForFunction(
      ([sel, text]) => (document.querySelector(sel)?.textContent ?? "").replaceAll("\u00a0", " ").includes(text),
      [rows, text],
      { timeout, polling: "raf" },
    );
  const tabs = (page) => page.locator("[data-testid=terminal-dock] [role=tab]");

  async function openPane(page) {
    const before = await tabs(page).count();
    await page.getByTestId("terminal-dock").getByTitle(before === 0 ? "Open terminal" : "New Terminal").click();
    await page.waitForFunction((n) => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === n + 1, before);
    await page.locator(rows).waitFor();
    await page.locator(pane).click();
    await page.waitForFunction((sel) => /[#$]\s*$/.test(document.querySelector(sel)?.innerText ?? ""), rows);
  }

  async function run(page, command, marker) {
    await page.keyboard.type(command);
    await screenHas(page, command, 10_000);
    await page.keyboard.press("Enter");
    await screenHas(page, marker);
  }

  // The page's main thread: time in tasks and CPU time, in ms.
  async function mainThread(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const read = async () => {
      const { metrics } = await cdp.send("Performance.getMetrics");
      const value = (name) => metrics.find((m) => m.name === name).value * 1000;
      return { busy: value("TaskDuration"), cpu: value("ThreadTime") };
    };
    return { read, detach: () => cdp.detach() };
  }

  // Main-thread time and CPU time (ms per s) and invokes (per s) over the window.
  async function load(page) {
    const thread = await mainThread(page);
    const sent = () => page.evaluate(() => Object.values(window.__sent).reduce((a, b) => a + b, 0));
    const [t0, sent0] = [await thread.read(), await sent()];
    await page.waitForTimeout(WINDOW_MS);
    const [t1, sent1] = [await thread.read(), await sent()];
    await thread.detach();
    const perSecond = (v) => v / (WINDOW_MS / 1000);
    return { busy: perSecond(t1.busy - t0.busy), cpu: perSecond(t1.cpu - t0.cpu), invokes: perSecond(sent1 - sent0) };
  }

  let browser;
  try {
    const measured = await inPipePage(app, file);
    Object.assign(figures, measured.figures);
    report(measured);

    browser = await launchBrowser();
    await browser.context.addInitScript(countSocketMessages);
    const page = await browser.open(`${app.origin}/explore/fake-token?path=/v1/Pod#key=${app.key}`);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.getByTestId("terminal-dock").waitFor();
    await openPane(page);

    // A second pane; then the first one, hidden, printing without pause from a
    // second after the second pane is shown.
    await openPane(page);
    const idle = await load(page);
    await tabs(page).first().click();
    await page.locator(pane).click();
    const command = "sleep 1; yes hidden-$((6*7))";
    await page.keyboard.type(command);
    await screenHas(page, command, 10_000);
    await page.keyboard.press("Enter");
    await tabs(page).nth(1).click();
    await page.waitForTimeout(2000);
    const hidden = await load(page);
    // Closed, not shown: what it printed meanwhile would take long to show.
    await tabs(page).first().hover();
    await tabs(page).first().getByLabel("Close terminal").click();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === 1);
    Object.assign(figures, {
      busyIdle: idle.busy,
      busyHidden: hidden.busy,
      cpuIdle: idle.cpu,
      cpuHidden: hidden.cpu,
      invokesIdle: idle.invokes,
      invokesHidden: hidden.invokes,
    });
    const shown = (l) => `main thread ${l.busy.toFixed(0)} ms/s in tasks, ${l.cpu.toFixed(0)} ms/s CPU, ${l.invokes.toFixed(1)} invokes/s`;
    console.log(`two panes, idle: ${shown(idle)}`);
    console.log(`  the hidden one printing: ${shown(hidden)}`);

    // Eight idle panes, each with a full scrollback.
    while ((await tabs(page).count()) < PANES) await openPane(page);
    figures.invokesEight = (await load(page)).invokes;
    console.log(`invokes with ${PANES} idle panes: ${figures.invokesEight.toFixed(1)} per second`);

    for (let i = 0; i < PANES; i++) {
      await tabs(page).nth(i).click();
      await page.locator(pane).click();
      await run(page, "seq -f 'scrollback line %g of 6000' 1 6000; echo filled-$((40+2))", "filled-42");
    }
    await page.evaluate(() => window.gc?.());
    figures.heapMB = (await page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN)) / 1e6;
    console.log(`JS heap with ${PANES} panes of full scrollback: ${figures.heapMB.toFixed(0)} MB`);
    await page.close();
  } finally {
    await rm(file, { force: true });
    await browser?.close();
    await app.stop();
    await cluster.stop();
  }
  return figures;
}

// This benchmark again with the given binary; its figures.
function measureWith(binary) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [process.argv[1], ...flags.filter((f) => f === "--window"), String(MEGABYTES)], {
      env: { ...process.env, [WINDOW ? "TESSARYN_DOCK_WINDOW_BIN" : "TESSARYN_BIN"]: binary, TESSARYN_BEFORE_BIN: "" },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let out = "";
    const limit = setTimeout(() => child.kill("SIGKILL"), CHILD_LIMIT_MS);
    child.stdout.on("data", (d) => {
      out += d;
      process.stdout.write(String(d).split("\n").filter((l) => !l.startsWith(FIGURES_MARK)).join("\n"));
    });
    child.on("close", (code) => {
      clearTimeout(limit);
      const line = out.split("\n").find((l) => l.startsWith(FIGURES_MARK));
      if (code !== 0 || !line) reject(new Error(`the benchmark with ${binary} ended with ${code}`));
      else resolve(JSON.parse(line.slice(FIGURES_MARK.length)));
    });
  });
}

const number = (v, key) => (Number.isFinite(v) ? v.toFixed(key.includes("Ratio") ? 2 : 1) : "-");

if (process.env.TESSARYN_BEFORE_BIN) {
  const BINARY = WINDOW ? windowRunner() : process.env.TESSARYN_BIN || join(ROOT, "build", "bin", "tessaryn");
  console.log(`before: ${process.env.TESSARYN_BEFORE_BIN}`);
  const before = await measureWith(process.env.TESSARYN_BEFORE_BIN);
  console.log(`after: ${BINARY}`);
  const after = await measureWith(BINARY);
  const width = Math.max(...FIGURES.map(([, label]) => label.length));
  console.log(`\n${"figure".padEnd(width)}  ${"goal".padStart(7)}  ${"before".padStart(8)}  ${"after".padStart(8)}`);
  for (const [key, label, goal] of FIGURES)
    console.log(`${label.padEnd(width)}  ${goal.padStart(7)}  ${number(before[key], key).padStart(8)}  ${number(after[key], key).padStart(8)}`);
} else {
  const figures = WINDOW ? await measureWindow() : await measure();
  console.log(`${FIGURES_MARK}${JSON.stringify(figures)}`);
}
