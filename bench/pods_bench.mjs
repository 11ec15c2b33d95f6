// The pod list with 10,000 pods of mixed statuses over two clusters (two
// fakes, 5,000 each: running, crash-looping, unschedulable, completed and
// failing to pull an init image) in headless chromium against `tessaryn --serve`:
//   - time from navigation to the first row and to the full count;
//   - while both fakes flip 500 pods a second each between Running and
//     CrashLoopBackOff (1,000 status changes/s) for the given seconds: the
//     list's flush time p50/p95/max, frame times and long tasks.
// The converter's own cost per 1,000 rows: `cd ui && npx vitest bench --run src/kinds/pod/row.bench.ts`.
//
//   node bench/pods_bench.mjs [seconds]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { mergeKubeconfigTexts } from "../e2e/kubeconfigs.mjs";
import { ms, observeList, quantile } from "./figures.mjs";

const SECONDS = Number(process.argv[2] || 10);
const PER_STATUS = 1000;
const NAMESPACE = "bench";
const TICK_MS = 100;
const PER_TICK = 50; // per cluster: 500 changes a second each

const running = { phase: "Running", podIP: "10.0.0.1", containerStatuses: [{ name: "main", ready: true, restartCount: 0, state: { running: {} } }] };
const crashing = {
  phase: "Running",
  containerStatuses: [{ name: "main", ready: false, restartCount: 7, state: { waiting: { reason: "CrashLoopBackOff" } }, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: "2024-01-01T00:00:00Z" } } }],
};
const STATUSES = {
  running,
  crash: crashing,
  unscheduled: { phase: "Pending", conditions: [{ type: "PodScheduled", status: "False", reason: "Unschedulable" }] },
  done: { phase: "Succeeded", containerStatuses: [{ name: "main", ready: false, restartCount: 0, state: { terminated: { reason: "Completed", exitCode: 0 } } }] },
  pull: { phase: "Pending", initContainerStatuses: [{ name: "init", state: { waiting: { reason: "ErrImagePull" } } }], containerStatuses: [{ name: "main", state: { waiting: { reason: "PodInitializing" } } }] },
};
const SPEC = {
  nodeName: "node-1",
  initContainers: [{ name: "init", image: "busybox" }],
  containers: [{ name: "main", image: "registry.example/app:1.0", resources: { requests: { cpu: "250m", memory: "256Mi" }, limits: { cpu: "1", memory: "512Mi" } } }],
};
const pod = (name, status) => ({ apiVersion: "v1", kind: "Pod", metadata: { name, namespace: NAMESPACE, labels: { app: "bench" } }, spec: SPEC, status });
const COUNT = 2 * PER_STATUS * Object.keys(STATUSES).length;

function printFigures(what, samples) {
  const most = samples.length ? Math.max(...samples) : NaN;
  console.log(`${what}: ${samples.length}, p50 ${ms(quantile(samples, 0.5))}, p95 ${ms(quantile(samples, 0.95))}, max ${ms(most)}`);
}

// Flips PER_TICK running pods of one cluster to crash-looping, or back, every tick.
async function flipStatuses(cluster, seconds) {
  const end = Date.now() + seconds * 1000;
  let next = 1;
  let changed = 0;
  while (Date.now() < end) {
    const started = Date.now();
    const batch = [];
    for (let i = 0; i < PER_TICK; i++) {
      const n = ((next + i - 1) % PER_STATUS) + 1;
      const round = Math.floor((next + i - 1) / PER_STATUS);
      batch.push(pod(`running-${n}`, round % 2 === 0 ? crashing : running));
    }
    next += PER_TICK;
    await cluster.control("POST", "/_fake/objects", batch);
    changed += batch.length;
    const spent = Date.now() - started;
    if (spent < TICK_MS) await new Promise((r) => setTimeout(r, TICK_MS - spent));
  }
  return changed;
}

const dir = await mkdtemp(join(tmpdir(), "tessaryn-pods-bench-"));
const east = await startFakeCluster({ prefix: "east" });
const west = await startFakeCluster({ prefix: "west" });
const kubeconfig = join(dir, "kubeconfig.yaml");
await writeFile(kubeconfig, mergeKubeconfigTexts(await Promise.all([east, west].map((c) => readFile(c.kubeconfig, "utf8")))), { mode: 0o600 });
const app = await startApp({ env: { KUBECONFIG: kubeconfig } });
const browser = await launchBrowser();
try {
  for (const cluster of [east, west])
    for (const [name, status] of Object.entries(STATUSES))
      await cluster.control("POST", "/_fake/generate", { template: pod(name, status), count: PER_STATUS, namespaces: [NAMESPACE] });

  const page = await browser.context.newPage();
  await page.addInitScript(observeList, `${COUNT} Pods`);
  await page.goto(`${app.origin}/explore/east-token%2Cwest-token?path=/v1/Pod#key=${app.key}`);
  await page.waitForFunction(() => window.__bench?.fullCount !== undefined, null, { timeout: 120_000 });
  const load = await page.evaluate(() => window.__bench);
  console.log(`${COUNT} pods of 5 statuses over 2 contexts: first row ${ms(load.firstRow)}, full count ${ms(load.fullCount)} after navigation`);
  printFigures("list flushes during the load", await page.evaluate(() => window.__bench.flushes.splice(0)));

  await page.evaluate(() => {
    window.__bench.frames.length = 0;
    window.__bench.longTasks.length = 0;
    window.__bench.recording = true;
  });
  const changed = (await Promise.all([east, west].map((c) => flipStatuses(c, SECONDS)))).reduce((a, b) => a + b, 0);
  await page.waitForTimeout(1000);
  const during = await page.evaluate(() => {
    window.__bench.recording = false;
    return window.__bench;
  });
  console.log(`status changes: ${changed} in ${SECONDS} s (${Math.round(changed / SECONDS)}/s)`);
  printFigures("list flushes during the changes", during.flushes);
  printFigures("frames during the changes", during.frames);
  const lt = during.longTasks;
  console.log(`long tasks: ${lt.length}, total ${ms(lt.reduce((a, b) => a + b, 0))}, longest ${ms(lt.length ? Math.max(...lt) : 0)}`);
  await page.close();
} finally {
  await browser.close();
  await app.stop();
  await east.stop();
  await west.stop();
  await rm(dir, { recursive: true, force: true });
}
