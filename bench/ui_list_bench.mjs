// A live list of 10,000 objects over two clusters (two fakes, 5,000 each) in
// headless chromium against `tessaryn --serve`:
//   - time from navigation to the first row and to the full count;
//   - while both fakes change 500 objects a second each (1,000 events/s) for
//     20 s: frame time p50/p95/max, long tasks, the list's flush time
//     p50/p95/max (its "tessaryn:list-flush" measures), and whether the final
//     rows equal the fakes' objects;
//   - JS heap after the load and after the churn; then, in a page of its own
//     with a driven clock, after 5 sleep/wake cycles of the list's tab, and
//     the size of the uidMaps each wake sends;
//   - for pods, the list sorted by CPU usage with metrics for every pod: the
//     main-thread time of one "Refresh Metrics" whose answer changes every
//     usage (from the click until the new usages show), over several refreshes.
//
//   node bench/ui_list_bench.mjs [kind] [count] [seconds]
//
// kind is "Pod" (default) or another kind of the core group with a list
// view, e.g. "ServiceAccount"; count defaults to 10,000, seconds to 20. Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM); with TESSARYN_BIN_BEFORE the
// figures of both builds side by side.
// TESSARYN_BENCH_PROFILE and TESSARYN_BENCH_TRACE print where the page's time went
// (bench/figures.mjs).
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { calls, launchBrowser, recordCalls, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { mergeKubeconfigTexts } from "../e2e/kubeconfigs.mjs";
import { beforeAndAfter, examined, figure, ms, observeList, quantile } from "./figures.mjs";

const KIND = process.argv[2] || "Pod";
const COUNT = Number(process.argv[3] || 10_000);
const SECONDS = Number(process.argv[4] || 20);
const PER_CLUSTER = COUNT / 2;
const NAMESPACES = ["bench-a", "bench-b", "bench-c", "bench-d"];
const SLEEP_MS = 301_000;
const METRICS_ROUNDS = 5;

const templates = {
  Pod: {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { name: "worker", labels: { app: "bench" } },
    spec: { nodeName: "node-1", containers: [{ name: "main", image: "registry.example/app:1.0" }] },
    status: { phase: "Running", podIP: "10.0.0.1", containerStatuses: [{ name: "main", ready: true, restartCount: 0 }] },
  },
};
const template = templates[KIND] ?? { apiVersion: "v1", kind: KIND, metadata: { name: KIND.toLowerCase() } };
const plural = (n) => `${n} ${KIND}${n === 1 ? "" : "s"}`;

const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MiB`;

function printFlushes(what, durations) {
  const most = durations.length ? Math.max(...durations) : NaN;
  console.log(`${what}: ${durations.length}, p50 ${ms(quantile(durations, 0.5))}, p95 ${ms(quantile(durations, 0.95))}, max ${ms(most)}`);
}

async function heap(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

async function objectCount(cluster) {
  const path = `/api/v1/${KIND.toLowerCase()}s`;
  const list = await cluster.control("GET", `${path}?limit=1`);
  return (list.metadata?.remainingItemCount ?? 0) + list.items.length;
}

const env = {};

// The list's count as a number of rows.
const shownCount = async (page) => Number(/^(\d+)/.exec((await page.getByTestId("row-count").textContent()) ?? "")?.[1] ?? NaN);

async function scenario() {
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-list-bench-"));
  const east = await startFakeCluster({ prefix: "east" });
  const west = await startFakeCluster({ prefix: "west" });
  const kubeconfig = join(dir, "kubeconfig.yaml");
  await writeFile(kubeconfig, mergeKubeconfigTexts(await Promise.all([east, west].map((c) => readFile(c.kubeconfig, "utf8")))), { mode: 0o600 });
  const app = await startApp({ env: { KUBECONFIG: kubeconfig } });
  const browser = await launchBrowser();
  Object.assign(env, { browser, clusters: [east, west] });
  // The wakes count what was sent; reading every answer again would be part of each figure.
  await recordCalls(browser, { answers: false });
  try {
    for (const cluster of [east, west]) await cluster.control("POST", "/_fake/generate", { template, count: PER_CLUSTER, namespaces: NAMESPACES });
    const url = (path) => `${app.origin}/explore/east-token%2Cwest-token?path=${path}#key=${app.key}`;

    // Load and churn.
    const page = await browser.context.newPage();
    await page.addInitScript(observeList, plural(COUNT));
    await page.goto(url(`/${template.apiVersion}/${KIND}`));
    await page.waitForFunction(() => window.__bench?.fullCount !== undefined, null, { timeout: 120_000 });
    const load = await page.evaluate(() => window.__bench);
    console.log(`${plural(COUNT)} over 2 contexts: first row ${ms(load.firstRow)}, full count ${ms(load.fullCount)} after navigation`);
    console.log(`JS heap after load: ${mib(await heap(page))}`);

    const loadFlushes = await page.evaluate(() => {
      window.__bench.frames.length = 0;
      window.__bench.longTasks.length = 0;
      window.__bench.recording = true;
      return window.__bench.flushes.splice(0);
    });
    printFlushes("list flushes during the load", loadFlushes);
    const churn = { apiVersion: template.apiVersion, kind: KIND, namespaces: NAMESPACES, perSecond: 500, durationMs: SECONDS * 1000, template };
    await Promise.all([east, west].map((c) => c.control("POST", "/_fake/churn", churn)));
    await page.waitForTimeout(SECONDS * 1000 + 1000);
    const during = await page.evaluate(() => {
      window.__bench.recording = false;
      return { frames: window.__bench.frames, longTasks: window.__bench.longTasks, flushes: window.__bench.flushes };
    });
    const f = during.frames;
    console.log(`churn 1,000 events/s for ${SECONDS} s: frames p50 ${ms(quantile(f, 0.5))}, p95 ${ms(quantile(f, 0.95))}, max ${ms(Math.max(...f))} (${f.length} frames)`);
    const lt = during.longTasks;
    console.log(`long tasks: ${lt.length}, total ${ms(lt.reduce((a, b) => a + b, 0))}, longest ${ms(lt.length ? Math.max(...lt) : 0)}`);
    printFlushes("list flushes during the churn", during.flushes);
    figure(`churn ${COUNT}: list flush`, during.flushes, { p95: 16 });
    figure(`churn ${COUNT}: frame`, f);
    figure(`churn ${COUNT}: long tasks over 50 ms in ${SECONDS} s`, lt.length, { value: 0 }, "");
    const expected = (await objectCount(east)) + (await objectCount(west));
    await page.waitForFunction((text) => document.querySelector("[data-testid=row-count]")?.textContent === text, plural(expected), { timeout: 10_000 }).then(
      () => console.log(`final rows: ${plural(expected)}, equal to the fakes'`),
      async () => console.log(`final rows: "${await page.getByTestId("row-count").textContent()}", the fakes hold ${expected}`),
    );
    figure(`churn ${COUNT}: rows at the end differing from the fakes'`, Math.abs(await shownCount(page) - expected), { value: 0 }, "");
    console.log(`JS heap after churn: ${mib(await heap(page))}`);
    await page.close();

    await sleepAndWake(url(`/${template.apiVersion}/${KIND}`), expected);
    if (KIND === "Pod") await metricsRefresh(url(`/${template.apiVersion}/${KIND}`));
  } finally {
    await browser.close();
    await app.stop();
    await east.stop();
    await west.stop();
    await rm(dir, { recursive: true, force: true });
  }
}

// Sleep and wake: a second tab moves on to an object's page, the list's tab
// sleeps after 300 s without being shown, and wakes when selected again.
async function sleepAndWake(address, expected) {
  const { browser } = env;
  const tabs = await browser.context.newPage();
  await tabs.clock.install();
  await tabs.goto(address);
  await tabs.getByTestId("row-count").filter({ hasText: plural(expected) }).waitFor({ timeout: 120_000 });
  await tabs.keyboard.press("Control+t");
  await tabs.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 2);
  await tabs.locator("[data-tab]:not([hidden]) [role=cell][data-column=name] a").first().click();
  await tabs.waitForFunction(() => document.querySelector("[data-tab]:not([hidden]) [data-testid=resource-list]") === null);
  const wakes = [];
  for (let i = 0; i < 5; i++) {
    const before = (await calls(tabs, "start_watcher")).length;
    await tabs.getByRole("tab").nth(1).click();
    await tabs.clock.runFor(SLEEP_MS);
    await tabs.waitForFunction(() => document.querySelector("[data-tab][data-sleeping=true]") !== null);
    await tabs.getByRole("tab").nth(0).click();
    await tabs.waitForFunction((n) => [...window.__wire.calls.values()].filter((c) => c.cmd === "start_watcher").length >= n, before + 2);
    const started = (await calls(tabs, "start_watcher")).slice(before);
    wakes.push(started.reduce((sum, c) => sum + JSON.stringify(c.args.uidMap ?? {}).length, 0));
  }
  console.log(`uidMap sent on wake: ${mib(quantile(wakes, 0.5))} per wake (${wakes.length} wakes)`);
  console.log(`JS heap after 5 sleep/wake cycles: ${mib(await heap(tabs))}`);
  await tabs.close();
}

// Metrics for every pod of both fakes, each usage drawn anew from the round.
async function loadMetrics(round) {
  for (const cluster of env.clusters) {
    const pods = (await cluster.control("GET", "/api/v1/pods")).items;
    const metrics = pods.map((p, i) => ({
      apiVersion: "metrics.k8s.io/v1beta1",
      kind: "PodMetrics",
      metadata: { name: p.metadata.name, namespace: p.metadata.namespace },
      timestamp: new Date().toISOString(),
      window: "30s",
      containers: [{ name: "main", usage: { cpu: `${((i * 7919 + round * 104_729) % 997) + 1 + round * 1000}m`, memory: `${((i * 31 + round * 17) % 500) + 1}Mi` } }],
    }));
    await cluster.control("POST", "/_fake/objects", metrics);
  }
}

// The pod list sorted by CPU usage, refreshed by its button with every usage
// changed: the main-thread time (the renderer's task time) from the click
// until the refreshed usages show and the page is idle again.
async function metricsRefresh(address) {
  await loadMetrics(0);
  const page = await env.browser.context.newPage();
  await page.goto(address);
  await page.getByTestId("row-count").filter({ hasText: /Pods$/ }).waitFor({ timeout: 120_000 });
  const cpuHeader = page.locator("[role=columnheader][data-column=cpuUsage]");
  await cpuHeader.click();
  await page.waitForFunction(() => document.querySelector("[role=columnheader][data-column=cpuUsage]")?.getAttribute("aria-sort") === "ascending");
  const firstCpu = () => page.locator("[role=row][data-row='0'] [role=cell][data-column=cpuUsage]").textContent();
  await page.getByRole("button", { name: "Refresh Metrics" }).click();
  await page.waitForFunction(() => /\d/.test(document.querySelector("[role=row][data-row='0'] [role=cell][data-column=cpuUsage]")?.textContent ?? ""), null, { timeout: 30_000 });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  // The renderer's time in tasks, and the parts of it in script, style and layout.
  const PARTS = { task: "TaskDuration", script: "ScriptDuration", style: "RecalcStyleDuration", layout: "LayoutDuration" };
  const times = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return Object.fromEntries(Object.entries(PARTS).map(([k, name]) => [k, metrics.find((m) => m.name === name).value * 1000]));
  };
  const less = (a, b) => Object.fromEntries(Object.keys(PARTS).map((k) => [k, a[k] - b[k]]));
  const idle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200)))));
  const samples = [];
  await examined(page, `${METRICS_ROUNDS} metrics refreshes`, async () => {
    for (let round = 1; round <= METRICS_ROUNDS; round++) {
      await loadMetrics(round);
      const before = await firstCpu();
      await idle();
      const idleStart = await times();
      await idle();
      const idleCost = less(await times(), idleStart);
      const start = await times();
      await page.getByRole("button", { name: "Refresh Metrics" }).click();
      await page.waitForFunction((was) => (document.querySelector("[role=row][data-row='0'] [role=cell][data-column=cpuUsage]")?.textContent ?? was) !== was, before, { timeout: 30_000 }).catch(() => {});
      await idle();
      samples.push(less(less(await times(), start), idleCost));
    }
  });
  figure(`metrics refresh of ${COUNT} pods sorted by CPU: main-thread time`, samples.map((s) => s.task), { p95: 50 });
  for (const part of ["script", "style", "layout"])
    figure(`metrics refresh of ${COUNT} pods sorted by CPU: of it in ${part}`, samples.map((s) => s[part]));
  await cdp.detach();
  await page.close();
}

await beforeAndAfter(scenario);
