// The terminal dock in headless chromium against `tessaryn --serve` with real
// local shells (each with a kubeconfig for the fake API server's context):
//   - 20 MB of `cat` through one pane: time until its last line is painted,
//     frame times meanwhile;
//   - key-to-echo latency, p50 and p99;
//   - invokes per second with eight idle panes;
//   - JS heap with eight panes whose scrollback is full.
//
//   node bench/terminal_dock_bench.mjs [megabytes, 20]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM).
import { rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchBrowser, recordCalls, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const MEGABYTES = Number(process.argv[2] || 20);
const PANES = 8;
const KEYS = 100;


const cluster = await startFakeCluster();
const app = await startApp({
  preferences: { theme: "dark", terminal: { program: "InApp", linux: { image: "" } } },
  env: { KUBECONFIG: cluster.kubeconfig, SHELL: "/bin/bash", HISTFILE: "/dev/null" },
});
const browser = await launchBrowser();
await recordCalls(browser);
const file = join(tmpdir(), `tessaryn-dock-bench-${process.pid}.txt`);
const line = `${"x".repeat(79)}\n`;
await writeFile(file, line.repeat(Math.ceil((MEGABYTES * 1e6) / line.length)) + "last-line-of-the-file\n");

const pane = "[data-testid=terminal-dock] [data-session]:not([hidden]) [data-terminal-pane]";
const rows = `${pane} .xterm-rows`;
const screenHas = (page, text, timeout = 600_000) =>
  page.waitForFunction(([sel, text]) => document.querySelector(sel)?.innerText.includes(text), [rows, text], { timeout, polling: "raf" });

async function openPane(page) {
  const tabs = page.locator("[data-testid=terminal-dock] [role=tab]");
  const before = await tabs.count();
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

try {
  const page = await browser.open(`${app.origin}/explore/fake-token?path=/v1/Pod#key=${app.key}`);
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.getByTestId("terminal-dock").waitFor();
  await openPane(page);

  // 20 MB of cat.
  await watchFrames(page);
  const command = `clear; cat ${file}`;
  await page.keyboard.type(command);
  await screenHas(page, command, 10_000);
  const started = Date.now();
  await page.keyboard.press("Enter");
  await screenHas(page, "last-line-of-the-file");
  const took = Date.now() - started;
  const { frames, long } = await stopFrames(page);
  console.log(`${MEGABYTES} MB of cat: last line painted after ${took} ms (${((MEGABYTES * 1000) / took).toFixed(1)} MB/s)`);
  console.log(`  frame time p50 ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}, max ${ms(Math.max(...frames))}; long tasks ${long.length}`);

  // Key to echo at an idle prompt.
  await page.keyboard.type("clear");
  await page.keyboard.press("Enter");
  const echoes = [];
  const letters = "abcdefghijklmnopqrstuvwxyz";
  let typed = "";
  for (let i = 0; i < KEYS; i++) {
    const key = letters[i % letters.length];
    typed += key;
    const t = performance.now();
    await page.keyboard.press(key);
    await page.waitForFunction(([sel, typed]) => document.querySelector(sel)?.innerText.includes(typed), [rows, typed], { polling: "raf" });
    echoes.push(performance.now() - t);
    if (typed.length >= 40) {
      await page.keyboard.press("Control+U");
      await page.waitForFunction(([sel, typed]) => !document.querySelector(sel)?.innerText.includes(typed), [rows, typed], { polling: "raf" });
      typed = "";
    }
  }
  await page.keyboard.press("Control+U");
  console.log(`key to echo (${KEYS} keys): p50 ${ms(quantile(echoes, 0.5))}, p99 ${ms(quantile(echoes, 0.99))}`);

  // Eight idle panes, each with a full scrollback.
  while ((await page.locator("[data-testid=terminal-dock] [role=tab]").count()) < PANES) await openPane(page);
  const count = () => page.evaluate(() => window.__wire.calls.size);
  const before = await count();
  await page.waitForTimeout(5000);
  console.log(`invokes with ${PANES} idle panes: ${((await count()) - before) / 5} per second`);

  const tabs = page.locator("[data-testid=terminal-dock] [role=tab]");
  for (let i = 0; i < PANES; i++) {
    await tabs.nth(i).click();
    await page.locator(pane).click();
    await run(page, "seq -f 'scrollback line %g of 6000' 1 6000; echo filled-$((40+2))", "filled-42");
  }
  await page.evaluate(() => window.gc?.());
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
  console.log(`JS heap with ${PANES} panes of full scrollback: ${(heap / 1e6).toFixed(0)} MB`);
  await page.close();
} finally {
  await rm(file, { force: true });
  await browser.close();
  await app.stop();
  await cluster.stop();
}
