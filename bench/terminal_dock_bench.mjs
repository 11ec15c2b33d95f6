// The terminal dock in headless chromium against `tessaryn --serve` with real
// local shells (each with a kubeconfig for the fake API server's context):
//   - `cat` of 20 MB through one pane, three times: rate until its last line is
//     painted, frame times meanwhile; beside it the same text written straight
//     into an emulator of the pane's size in a page of its own, the ceiling for
//     the rate through a pane on this machine;
//   - key to echo at an idle prompt: from the key event to the echo in the
//     pane's rows (in the page), and from the key press to the driver seeing it;
//   - a hidden pane whose shell prints without pause: main-thread time and
//     invokes per second, beside the same with no output;
//   - invokes per second with eight idle panes;
//   - JS heap with eight panes whose scrollback is full.
//
//   node bench/terminal_dock_bench.mjs [megabytes, 20]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM). With TESSARYN_BEFORE_BIN set to another build of the
// application the figures are taken with each binary in turn, that one first,
// and printed side by side with their goals.
import { spawn } from "node:child_process";
import { rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { examined, ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const MEGABYTES = Number(process.argv[2] || 20);
const FIGURES_MARK = "figures ";
const CHILD_LIMIT_MS = 30 * 60_000;

// Each figure: its key, how it reads, its goal.
const FIGURES = [
  ["catRate", "cat rate, median of 3 (MB/s)", "≥ 30"],
  ["catRateLow", "cat rate, slowest of 3 (MB/s)", "≥ 30"],
  ["catCpuRate", "cat, MB per main-thread CPU second, median", ""],
  ["emulatorRate", "the emulator alone, median of 3 (MB/s)", ""],
  ["idleFrameP95", "frame time at an idle prompt, p95 (ms)", ""],
  ["catFrameP50", "frame time during cat, p50 (ms)", ""],
  ["catFrameP95", "frame time during cat, p95 (ms)", "≤ 50"],
  ["catFrameMax", "frame time during cat, max (ms)", ""],
  ["catLongTasks", "long tasks during cat", ""],
  ["echoP50", "key to echo in the page, p50 (ms)", "≤ 15"],
  ["echoP95", "key to echo in the page, p95 (ms)", ""],
  ["echoP99", "key to echo in the page, p99 (ms)", ""],
  ["driverEchoP50", "key press to echo seen by the driver, p50 (ms)", ""],
  ["driverEchoP95", "key press to echo seen by the driver, p95 (ms)", ""],
  ["busyIdle", "main thread in tasks, two idle panes (ms per s)", ""],
  ["busyHidden", "main thread in tasks, a hidden pane printing (ms per s)", "= idle"],
  ["cpuIdle", "main-thread CPU, two idle panes (ms per s)", ""],
  ["cpuHidden", "main-thread CPU, a hidden pane printing (ms per s)", "= idle"],
  ["invokesIdle", "invokes, two idle panes (per s)", ""],
  ["invokesHidden", "invokes, a hidden pane printing (per s)", "= idle"],
  ["invokesEight", `invokes, eight idle panes (per s)`, ""],
  ["heapMB", "JS heap, eight panes of full scrollback (MB)", ""],
];

async function measure() {
  const { launchBrowser, startApp, startFakeCluster } = await import("../e2e/harness.mjs");
  const PANES = 8;
  const KEYS = 100;
  const CAT_RUNS = 3;
  const WINDOW_MS = 5000;

  const cluster = await startFakeCluster();
  const app = await startApp({
    preferences: { theme: "dark", terminal: { program: "InApp", linux: { image: "" } } },
    env: { KUBECONFIG: cluster.kubeconfig, SHELL: "/bin/bash", HISTFILE: "/dev/null" },
  });
  const browser = await launchBrowser();
  // Counts the calls the page sends, by command; answers are left alone.
  await browser.context.addInitScript(() => {
    const Native = window.WebSocket;
    window.__sent = {};
    window.WebSocket = class extends Native {
      send(text) {
        const cmd = /"cmd":"([^"]*)"/.exec(text)?.[1];
        if (cmd) window.__sent[cmd] = (window.__sent[cmd] ?? 0) + 1;
        super.send(text);
      }
    };
  });
  const file = join(tmpdir(), `tessaryn-dock-bench-${process.pid}.txt`);
  const line = `${"x".repeat(79)}\n`;
  await writeFile(file, line.repeat(Math.ceil((MEGABYTES * 1e6) / line.length)) + "last-line-of-the-file\n");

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

  // The same text written straight into an emulator of the pane's size, with
  // the pane's options, in a page of its own: MB/s until it is painted.
  async function emulatorAlone(size) {
    const lib = join(import.meta.dirname, "..", "ui", "node_modules", "@xterm", "xterm");
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.setContent("<div id=t></div>");
    await page.addStyleTag({ path: join(lib, "css", "xterm.css") });
    await page.addScriptTag({ path: join(lib, "lib", "xterm.js") });
    const rate = await page.evaluate(
      async ([megabytes, size]) => {
        const t = new window.Terminal({ ...size, scrollback: 5000, convertEol: true, lineHeight: 1.2 });
        t.open(document.getElementById("t"));
        const line = `${"x".repeat(79)}\n`;
        const text = line.repeat(Math.ceil((megabytes * 1e6) / line.length));
        const started = performance.now();
        await new Promise((parsed) => {
          for (let at = 0; at < text.length; at += 32768)
            t.write(text.slice(at, at + 32768), at + 32768 >= text.length ? parsed : undefined);
        });
        await new Promise(requestAnimationFrame);
        return (megabytes * 1000) / (performance.now() - started);
      },
      [MEGABYTES, size],
    );
    await page.close();
    return rate;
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

  try {
    const page = await browser.open(`${app.origin}/explore/fake-token?path=/v1/Pod#key=${app.key}`);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.getByTestId("terminal-dock").waitFor();
    await openPane(page);

    const rates = [];
    const cpuRates = [];
    const frames = [];
    let longTasks = 0;
    // A prompt of its own: "$ " whoever runs the shell.
    await run(page, "PS1='$ '; clear", "$ ");
    await run(page, "stty size; echo size-$((6*7))", "size-42");
    const [, paneRows, paneCols] = /^(\d+) (\d+)\s*$/m.exec(await page.locator(rows).innerText()).map(Number);
    for (let i = 0; i < CAT_RUNS; i++) {
      await run(page, "clear", "$ ");
      await page.waitForFunction((sel) => !document.querySelector(sel)?.innerText.includes("last-line-of-the-file"), rows, { polling: "raf" });
      const command = `cat ${file}`;
      await page.keyboard.type(command);
      await screenHas(page, command, 10_000);
      await watchFrames(page);
      const thread = await mainThread(page);
      const cpu0 = (await thread.read()).cpu;
      const started = Date.now();
      await page.keyboard.press("Enter");
      await screenHas(page, "last-line-of-the-file");
      rates.push((MEGABYTES * 1000) / (Date.now() - started));
      cpuRates.push((MEGABYTES * 1000) / ((await thread.read()).cpu - cpu0));
      await thread.detach();
      const seen = await stopFrames(page);
      frames.push(...seen.frames);
      longTasks += seen.long.length;
      await page.waitForFunction((sel) => /last-line-of-the-file\s*\n\$\s*$/.test(document.querySelector(sel)?.innerText ?? ""), rows);
    }
    // Frames of the same page while nothing happens: what the machine gives.
    await watchFrames(page);
    await page.waitForTimeout(3000);
    const idleFrames = (await stopFrames(page)).frames;
    const alone = [];
    for (let i = 0; i < CAT_RUNS; i++) alone.push(await emulatorAlone({ rows: paneRows, cols: paneCols }));
    Object.assign(figures, {
      emulatorRate: quantile(alone, 0.5),
      idleFrameP95: quantile(idleFrames, 0.95),
      catRate: quantile(rates, 0.5),
      catRateLow: Math.min(...rates),
      catCpuRate: quantile(cpuRates, 0.5),
      catFrameP50: quantile(frames, 0.5),
      catFrameP95: quantile(frames, 0.95),
      catFrameMax: Math.max(...frames),
      catLongTasks: longTasks,
    });
    console.log(`${MEGABYTES} MB of cat, ${CAT_RUNS} times: ${rates.map((r) => r.toFixed(1)).join(", ")} MB/s until the last line was painted`);
    console.log(`  the emulator alone (${paneCols}x${paneRows}): ${alone.map((r) => r.toFixed(1)).join(", ")} MB/s`);
    console.log(`  per second of the page's main-thread CPU time: ${cpuRates.map((r) => r.toFixed(1)).join(", ")} MB`);
    console.log(`  frame time at an idle prompt p95 ${ms(figures.idleFrameP95)}`);
    console.log(`  frame time p50 ${ms(figures.catFrameP50)}, p95 ${ms(figures.catFrameP95)}, max ${ms(figures.catFrameMax)}; long tasks ${longTasks}`);

    // Key to echo at an idle prompt ("$ " and what was typed since the line was cleared).
    await run(page, "clear", "$ ");
    const inPage = [];
    const byDriver = [];
    // Where a key's time goes: the page's pty_write and pty_read calls over
    // its WebSocket, when each left and when its answer came (browser clock).
    const network = await page.context().newCDPSession(page);
    const calls = new Map();
    let sentCalls = [];
    network.on("Network.webSocketFrameSent", ({ timestamp, response }) => {
      try {
        const m = JSON.parse(response.payloadData);
        if (m.cmd !== "pty_write" && m.cmd !== "pty_read") return;
        const call = { command: m.cmd, sent: timestamp * 1000 };
        calls.set(m.id, call);
        sentCalls.push(call);
      } catch {}
    });
    network.on("Network.webSocketFrameReceived", ({ timestamp, response }) => {
      try {
        for (const m of JSON.parse(response.payloadData)) {
          const call = m.kind === "resolve" && calls.get(m.call);
          if (!call) continue;
          calls.delete(m.call);
          call.answered = timestamp * 1000;
          call.size = typeof m.value === "string" ? m.value.length : 0;
        }
      } catch {}
    });
    await network.send("Network.enable");
    const steps = { writeAnswered: [], echoReadSent: [], echoReadAnswered: [], readsBefore: [] };
    const letters = "abcdefghijklmnopqrstuvwxyz";
    let typed = "";
    await examined(page, `${KEYS} keys at an idle prompt`, async () => {
      for (let i = 0; i < KEYS; i++) {
        const key = letters[i % letters.length];
        typed += key;
        await page.evaluate(
          ([sel, wanted]) => {
            const rows = document.querySelector(sel);
            let keyAt;
            window.__echo = new Promise((resolve) => {
              document.addEventListener("keydown", (e) => (keyAt = e.timeStamp), { capture: true, once: true });
              const seen = new MutationObserver(() => {
                if (keyAt === undefined || !rows.textContent.replaceAll("\u00a0", " ").includes(wanted)) return;
                seen.disconnect();
                resolve(performance.now() - keyAt);
              });
              seen.observe(rows, { childList: true, subtree: true, characterData: true });
            });
          },
          [rows, `$ ${typed}`],
        );
        const t = performance.now();
        await page.keyboard.press(key);
        inPage.push(await page.evaluate(() => window.__echo));
        // From the write's frame: its answer, and the read whose answer brought output.
        const write = sentCalls.find((c) => c.command === "pty_write");
        const read = write && sentCalls.find((c) => c.command === "pty_read" && c.sent >= write.sent && c.size > 0);
        if (write?.answered && read?.answered) {
          steps.writeAnswered.push(write.answered - write.sent);
          steps.echoReadSent.push(read.sent - write.sent);
          steps.echoReadAnswered.push(read.answered - write.sent);
          steps.readsBefore.push(sentCalls.filter((c) => c.command === "pty_read" && c.sent >= write.sent && c.sent < read.sent).length);
        }
        sentCalls = [];
        byDriver.push(performance.now() - t);
        if (typed.length >= 40) {
          await page.keyboard.press("Control+U");
          await page.waitForFunction(([sel, typed]) => !document.querySelector(sel)?.innerText.includes(typed), [rows, typed], { polling: "raf" });
          typed = "";
        }
      }
    });
    await page.keyboard.press("Control+U");
    Object.assign(figures, {
      echoP50: quantile(inPage, 0.5),
      echoP95: quantile(inPage, 0.95),
      echoP99: quantile(inPage, 0.99),
      driverEchoP50: quantile(byDriver, 0.5),
      driverEchoP95: quantile(byDriver, 0.95),
    });
    console.log(`key to echo (${KEYS} keys), in the page: p50 ${ms(figures.echoP50)}, p95 ${ms(figures.echoP95)}, p99 ${ms(figures.echoP99)}`);
    const median = (k) => ms(quantile(steps[k], 0.5));
    console.log(
      `  medians from the pty_write frame leaving (${steps.writeAnswered.length} keys): its answer ${median("writeAnswered")}; ` +
        `the read that brought the echo left ${median("echoReadSent")}, answered ${median("echoReadAnswered")} ` +
        `(empty reads before it: ${quantile(steps.readsBefore, 0.5)})`,
    );
    await network.detach();
    console.log(`  seen by the driver: p50 ${ms(figures.driverEchoP50)}, p95 ${ms(figures.driverEchoP95)}`);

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
    await browser.close();
    await app.stop();
    await cluster.stop();
  }
  return figures;
}

// This benchmark again with the given binary; its figures.
function measureWith(binary) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [process.argv[1], String(MEGABYTES)], {
      env: { ...process.env, TESSARYN_BIN: binary, TESSARYN_BEFORE_BIN: "" },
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

const number = (v) => (Number.isFinite(v) ? v.toFixed(1) : "-");

if (process.env.TESSARYN_BEFORE_BIN) {
  const BINARY = process.env.TESSARYN_BIN || join(import.meta.dirname, "..", "build", "bin", "tessaryn");
  console.log(`before: ${process.env.TESSARYN_BEFORE_BIN}`);
  const before = await measureWith(process.env.TESSARYN_BEFORE_BIN);
  console.log(`after: ${BINARY}`);
  const after = await measureWith(BINARY);
  const width = Math.max(...FIGURES.map(([, label]) => label.length));
  console.log(`\n${"figure".padEnd(width)}  ${"goal".padStart(7)}  ${"before".padStart(8)}  ${"after".padStart(8)}`);
  for (const [key, label, goal] of FIGURES)
    console.log(`${label.padEnd(width)}  ${goal.padStart(7)}  ${number(before[key]).padStart(8)}  ${number(after[key]).padStart(8)}`);
} else {
  const figures = await measure();
  console.log(`${FIGURES_MARK}${JSON.stringify(figures)}`);
}
