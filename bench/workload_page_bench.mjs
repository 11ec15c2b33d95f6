// A Deployment's page in headless chromium against `tessaryn --serve`: with
// 2,000 pods, the time from opening a window at the page (its start included)
// to the first row of its pods table and to the replica summary counting every
// pod ready. Median over the runs.
//
//   node bench/workload_page_bench.mjs [runs]
//
// runs defaults to 5. Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile } from "./figures.mjs";

const RUNS = Number(process.argv[2] || 5);
const PODS = 2_000;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
try {
  const labels = { app: "web" };
  const pods = Array.from({ length: PODS }, (_, i) => ({
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace: "default", name: `web-${i}`, labels },
    spec: { nodeName: `node-${i % 50}`, containers: [{ name: "web", image: "nginx:1.25", resources: { requests: { cpu: "100m", memory: "64Mi" } } }] },
    status: { phase: "Running", podIP: `10.0.${i >> 8}.${i & 255}`, containerStatuses: [{ name: "web", ready: true, restartCount: i % 7, state: { running: {} } }] },
  }));
  await cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace: "default", name: "web" },
      spec: { replicas: PODS, selector: { matchLabels: labels }, template: { metadata: { labels }, spec: pods[0].spec } },
      status: { replicas: PODS, readyReplicas: PODS, updatedReplicas: PODS, availableReplicas: PODS },
    },
    ...pods,
  ]);
  const firstRow = [];
  const summary = [];
  for (let run = 0; run < RUNS; run++) {
    const start = Date.now();
    const page = await browser.open(at("/apps/v1/Deployment/fake-token/default/web"));
    await page.locator("[data-testid=pods-panel] [role=row][data-row]").first().waitFor({ timeout: 60_000 });
    firstRow.push(Date.now() - start);
    await page.getByTestId("replica-summary").getByText(`${PODS} ready`).waitFor({ timeout: 60_000 });
    summary.push(Date.now() - start);
    await page.close();
  }
  console.log(`Deployment page with ${PODS} pods: first pod row ${ms(quantile(firstRow, 0.5))}, replica summary ${ms(quantile(summary, 0.5))} (median of ${RUNS})`);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
