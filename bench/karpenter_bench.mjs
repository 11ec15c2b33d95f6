// The NodeClaim list in headless chromium against `tessaryn --serve`: 500 claims
// and 20,000 pods over 2 contexts. The time from navigation to the first rows'
// pod figures; the cost of each summing ("tessaryn:claim-figures" measures)
// and frame times while the pods change 200 times a second.
//
//   node bench/karpenter_bench.mjs [seconds]
//
// seconds (of pod churn) defaults to 5. Binaries as for the browser tests
// (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { karpenterCrds } from "../e2e/fixtures/crds/karpenter.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const SECONDS = Number(process.argv[2] || 5);
const CLAIMS_EACH = 250;
const PODS_PER_NODE = 40;

const claim = (i) => ({
  apiVersion: "karpenter.sh/v1",
  kind: "NodeClaim",
  metadata: { name: `claim-${String(i).padStart(3, "0")}`, labels: { "karpenter.sh/nodepool": "default", "node.kubernetes.io/instance-type": "m5.2xlarge" } },
  spec: { expireAfter: "720h" },
  status: { nodeName: `node-${i}`, allocatable: { cpu: "8", memory: "32Gi", pods: "110" }, conditions: [{ type: "Ready", status: "True" }] },
});
const pod = (name, nodeName) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: "default", name, labels: { app: "web" } },
  spec: { nodeName, containers: [{ name: "app", image: "x", resources: { requests: { cpu: "100m", memory: "128Mi" } } }] },
  status: { phase: "Running" },
});

async function fill(cluster) {
  await cluster.control("POST", "/_fake/objects", karpenterCrds);
  await cluster.control("POST", "/_fake/objects", Array.from({ length: CLAIMS_EACH }, (_, i) => claim(i)));
  for (let i = 0; i < CLAIMS_EACH; i += 25) {
    const pods = [];
    for (let n = i; n < i + 25; n++) for (let k = 0; k < PODS_PER_NODE; k++) pods.push(pod(`p-${n}-${k}`, `node-${n}`));
    await cluster.control("POST", "/_fake/objects", pods);
  }
}

const measures = () => {
  window.__sums = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "tessaryn:claim-figures") window.__sums.push(e.duration);
  }).observe({ type: "measure" });
};

const a = await startFakeCluster({ prefix: "a" });
const b = await startFakeCluster({ prefix: "b" });
const app = await startApp({ env: { KUBECONFIG: `${a.kubeconfig}:${b.kubeconfig}` } });
const browser = await launchBrowser();
await browser.context.addInitScript(measures);
try {
  await Promise.all([fill(a), fill(b)]);
  const page = await browser.open(`${app.origin}/explore/a-token,b-token?path=${encodeURIComponent("/karpenter.sh/v1/NodeClaim")}#key=${app.key}`);
  const started = Date.now();
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll("[role=row][data-row] [data-column=podCount]")];
      return cells.length >= 10 && cells.slice(0, 10).every((c) => c.textContent?.startsWith(String(n)));
    },
    PODS_PER_NODE,
    { timeout: 120_000 },
  );
  console.log(`${CLAIMS_EACH * 2} claims, ${CLAIMS_EACH * 2 * PODS_PER_NODE} pods, 2 contexts: figures shown ${Date.now() - started} ms after navigation`);

  await page.evaluate(() => (window.__sums = []));
  await watchFrames(page);
  const churn = { apiVersion: "v1", kind: "Pod", perSecond: 100, durationMs: SECONDS * 1000, modify: 1, create: 0, delete: 0 };
  await Promise.all([a.control("POST", "/_fake/churn", churn), b.control("POST", "/_fake/churn", churn)]);
  // The last summing comes one settling delay after the churn stops.
  await page.waitForTimeout(SECONDS * 1000 + 3000);
  const { frames, long } = await stopFrames(page);
  const sums = await page.evaluate(() => window.__sums);
  console.log(`200 pod events/s for ${SECONDS} s: ${sums.length} summings, median ${ms(quantile(sums, 0.5))}, max ${ms(Math.max(0, ...sums))}`);
  console.log(`  frames: median ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}; long tasks ${long.length}, longest ${ms(Math.max(0, ...long))}`);
  await page.close();
} finally {
  await browser.close();
  await app.stop();
  await a.stop();
  await b.stop();
}
