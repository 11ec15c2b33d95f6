// The node list and the namespace page in headless chromium against `tessaryn --serve`:
//   - 500 nodes and 10,000 pods over 2 contexts: time from navigation to the
//     first rows' pod counts; the recount's cost ("tessaryn:node-recount"
//     measures) and frame times while the pods change 1,000 times a second;
//   - a namespace page with 500 objects in each group: time to every group's
//     count, and the JS heap then.
//
//   node bench/cluster_kinds_bench.mjs [seconds]
//
// seconds (of pod churn) defaults to 5. Binaries as for the browser tests
// (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const SECONDS = Number(process.argv[2] || 5);
const NODES_EACH = 250;
const PODS_PER_NODE = 20;
const PER_GROUP = 500;

const node = (name) => ({
  apiVersion: "v1",
  kind: "Node",
  metadata: { name },
  status: { conditions: [{ type: "Ready", status: "True" }], allocatable: { cpu: "8", memory: "32Gi", pods: "110" } },
});
const pod = (name, nodeName) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: "default", name, labels: { app: "web" } },
  spec: { nodeName, containers: [{ name: "app", image: "x", resources: { requests: { cpu: "100m", memory: "128Mi" } } }] },
  status: { phase: "Running" },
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

const measures = () => {
  window.__recounts = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "tessaryn:node-recount") window.__recounts.push(e.duration);
  }).observe({ type: "measure" });
};

const a = await startFakeCluster({ prefix: "a" });
const b = await startFakeCluster({ prefix: "b" });
const app = await startApp({ env: { KUBECONFIG: `${a.kubeconfig}:${b.kubeconfig}` } });
const browser = await launchBrowser();
await browser.context.addInitScript(measures);
try {
  await Promise.all([fill(a), fill(b)]);
  const page = await browser.open(`${app.origin}/explore/a-token,b-token?path=${encodeURIComponent("/v1/Node")}#key=${app.key}`);
  const started = Date.now();
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll("[role=row][data-row] [data-column=podCount]")];
      return cells.length >= 10 && cells.slice(0, 10).every((c) => c.textContent?.startsWith(String(n)));
    },
    PODS_PER_NODE,
    { timeout: 120_000 },
  );
  console.log(`${NODES_EACH * 2} nodes, ${NODES_EACH * 2 * PODS_PER_NODE} pods, 2 contexts: counts shown ${Date.now() - started} ms after navigation`);

  await page.evaluate(() => (window.__recounts = []));
  await watchFrames(page);
  const churn = { apiVersion: "v1", kind: "Pod", perSecond: 500, durationMs: SECONDS * 1000, modify: 1, create: 0, delete: 0 };
  await Promise.all([a.control("POST", "/_fake/churn", churn), b.control("POST", "/_fake/churn", churn)]);
  await page.waitForTimeout(SECONDS * 1000 + 500);
  const { frames, long } = await stopFrames(page);
  const recounts = await page.evaluate(() => window.__recounts);
  console.log(`1,000 pod events/s for ${SECONDS} s: ${recounts.length} recounts, median ${ms(quantile(recounts, 0.5))}, max ${ms(Math.max(0, ...recounts))}`);
  console.log(`  frames: median ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}; long tasks ${long.length}, longest ${ms(Math.max(0, ...long))}`);
  await page.close();

  const kinds = [
    ["v1", "Pod"], ["apps/v1", "Deployment"], ["apps/v1", "StatefulSet"], ["apps/v1", "DaemonSet"], ["batch/v1", "Job"], ["batch/v1", "CronJob"],
    ["v1", "PersistentVolumeClaim"], ["autoscaling/v2", "HorizontalPodAutoscaler"], ["policy/v1", "PodDisruptionBudget"], ["v1", "ResourceQuota"],
    ["v1", "Service"], ["v1", "ConfigMap"], ["v1", "Secret"], ["v1", "ServiceAccount"],
  ];
  await a.control("DELETE", "/_fake/objects");
  await a.control("POST", "/_fake/objects", [{ apiVersion: "v1", kind: "Namespace", metadata: { name: "shop" }, status: { phase: "Active" } }]);
  for (const [apiVersion, kind] of kinds) {
    await a.control("POST", "/_fake/generate", { template: { apiVersion, kind, metadata: { namespace: "shop", name: kind.toLowerCase() } }, count: PER_GROUP });
  }
  const ns = await browser.open(`${app.origin}/explore/a-token?path=${encodeURIComponent("/v1/Namespace/a-token/shop")}#key=${app.key}`);
  const nsStart = Date.now();
  await ns.waitForFunction(
    (want) => {
      const counts = [...document.querySelectorAll("[data-testid=group-count]")];
      return counts.length === want.groups && counts.every((c) => c.textContent === String(want.each));
    },
    { groups: kinds.length, each: PER_GROUP },
    { timeout: 120_000 },
  );
  const heap = await ns.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
  console.log(`namespace page, ${kinds.length} groups of ${PER_GROUP}: every header counted ${Date.now() - nsStart} ms after navigation; JS heap ${(heap / 1e6).toFixed(0)} MB`);
} finally {
  await browser.close();
  await app.stop();
  await a.stop();
  await b.stop();
}
