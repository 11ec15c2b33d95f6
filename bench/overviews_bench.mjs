// The cluster and workloads overviews in headless chromium against `tessaryn --serve`,
// with 500 nodes and 10,000 pods over 2 contexts:
//   - time from navigation until every card is painted (none loading, the
//     Nodes or Pods card counting every object), the watchers the page starts,
//     and the JS heap then;
//   - while the fakes change 1,000 pods a second: long-task time per second
//     of the main thread, and frame times (the throttles should keep both flat).
//
//   node bench/overviews_bench.mjs [seconds]
//
// seconds (of pod churn per page) defaults to 5. Binaries as for the browser
// tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { calls, launchBrowser, recordCalls, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const SECONDS = Number(process.argv[2] || 5);
const NODES_EACH = 250;
const PODS_PER_NODE = 20;

const node = (name) => ({
  apiVersion: "v1",
  kind: "Node",
  metadata: { name },
  status: { conditions: [{ type: "Ready", status: "True" }], allocatable: { cpu: "8", memory: "32Gi", pods: "110" }, capacity: { cpu: "8", memory: "32Gi", pods: "110" } },
});
const pod = (name, nodeName) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: "default", name, labels: { app: "web" } },
  spec: { nodeName, containers: [{ name: "app", image: "x", resources: { requests: { cpu: "100m", memory: "128Mi" } } }] },
  status: { phase: "Running", containerStatuses: [{ name: "app", ready: true, restartCount: 0, state: { running: {} } }] },
});

async function fill(cluster) {
  const nodes = Array.from({ length: NODES_EACH }, (_, i) => node(`node-${String(i).padStart(3, "0")}`));
  await cluster.control("POST", "/_fake/objects", nodes);
  for (let i = 0; i < NODES_EACH; i += 50) {
    const pods = [];
    for (let n = i; n < i + 50; n++) for (let k = 0; k < PODS_PER_NODE; k++) pods.push(pod(`p-${n}-${k}`, nodes[n].metadata.name));
    await cluster.control("POST", "/_fake/objects", pods);
  }
}

const a = await startFakeCluster({ prefix: "a" });
const b = await startFakeCluster({ prefix: "b" });
const app = await startApp({ env: { KUBECONFIG: `${a.kubeconfig}:${b.kubeconfig}` } });
const browser = await launchBrowser();
await recordCalls(browser);

// Every card painted: none loading, and the named card counting `total` objects.
const painted = ({ kind, total }) => {
  const cards = [...document.querySelectorAll("[data-tab]:not([hidden]) [data-testid=status-card]")];
  if (cards.length === 0 || cards.some((c) => c.querySelector("[data-testid=card-loading]"))) return false;
  const own = cards.find((c) => c.dataset.kind === kind);
  const counted = [...(own?.querySelectorAll("[data-testid=card-status]") ?? [])].reduce((n, l) => n + parseInt(l.textContent ?? "0", 10), 0);
  return counted === total;
};

async function measure(title, path, kind, total) {
  const page = await browser.open(`${app.origin}/explore/a-token,b-token?path=${encodeURIComponent(path)}#key=${app.key}`);
  const started = Date.now();
  await page.waitForFunction(painted, { kind, total }, { timeout: 120_000, polling: "raf" });
  const paintedMs = Date.now() - started;
  const watchers = (await calls(page, "start_watcher")).length;
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
  console.log(`${title}: every card painted ${paintedMs} ms after navigation; ${watchers} watchers started; JS heap ${(heap / 1e6).toFixed(0)} MB`);

  await watchFrames(page);
  const churn = { apiVersion: "v1", kind: "Pod", perSecond: 500, durationMs: SECONDS * 1000, modify: 1, create: 0, delete: 0 };
  await Promise.all([a.control("POST", "/_fake/churn", churn), b.control("POST", "/_fake/churn", churn)]);
  await page.waitForTimeout(SECONDS * 1000 + 500);
  const { frames, long } = await stopFrames(page);
  const busy = long.reduce((n, d) => n + d, 0) / (SECONDS + 0.5);
  console.log(`  1,000 pod events/s for ${SECONDS} s: long tasks ${ms(busy)} per second (${long.length}, longest ${ms(Math.max(0, ...long))}); frames median ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}`);
  await page.close();
}

try {
  await Promise.all([fill(a), fill(b)]);
  await measure(`cluster overview, ${NODES_EACH * 2} nodes`, "/cluster", "Node", NODES_EACH * 2);
  await measure(`workloads overview, ${NODES_EACH * 2 * PODS_PER_NODE} pods`, "/workload", "Pod", NODES_EACH * 2 * PODS_PER_NODE);
} finally {
  await browser.close();
  await app.stop();
  await a.stop();
  await b.stop();
}
