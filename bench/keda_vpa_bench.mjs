// A VerticalPodAutoscaler's page in headless chromium against `tessaryn --serve`:
// its Deployment runs 1,000 pods. The time from opening a window at the page to
// the summary line on the running pods (median over the runs), then frame times
// while 100 of the pods change each second.
//
//   node bench/keda_vpa_bench.mjs [runs] [seconds]
//
// runs defaults to 5, seconds (of pod churn) to 5. Binaries as for the browser
// tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { vpaCrds } from "../e2e/fixtures/crds/vpa.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const RUNS = Number(process.argv[2] || 5);
const SECONDS = Number(process.argv[3] || 5);
const PODS = 1_000;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
try {
  const labels = { app: "web" };
  const spec = (cpu) => ({ containers: [{ name: "web", image: "nginx:1.25", resources: { requests: { cpu, memory: "64Mi" }, limits: { cpu: "1" } } }] });
  const pods = Array.from({ length: PODS }, (_, i) => ({
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace: "default", name: `web-${i}`, labels },
    spec: spec(i % 10 === 0 ? "10m" : "100m"),
    status: { phase: "Running" },
  }));
  await cluster.control("POST", "/_fake/objects", vpaCrds);
  await cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace: "default", name: "web" },
      spec: { replicas: PODS, selector: { matchLabels: labels }, template: { metadata: { labels }, spec: spec("100m") } },
    },
    { apiVersion: "v1", kind: "LimitRange", metadata: { namespace: "default", name: "floor" }, spec: { limits: [{ type: "Container", min: { cpu: "20m" } }] } },
    {
      apiVersion: "autoscaling.k8s.io/v1",
      kind: "VerticalPodAutoscaler",
      metadata: { namespace: "default", name: "web" },
      spec: { targetRef: { apiVersion: "apps/v1", kind: "Deployment", name: "web" } },
      status: {
        conditions: [{ type: "RecommendationProvided", status: "True" }],
        recommendation: { containerRecommendations: [{ containerName: "web", target: { cpu: "80m", memory: "64Mi" }, lowerBound: { cpu: "50m", memory: "32Mi" }, upperBound: { cpu: "200m", memory: "128Mi" } }] },
      },
    },
    ...pods,
  ]);
  const summary = [];
  const line = `${PODS / 10} of ${PODS} running pods are outside the recommended range`;
  for (let run = 0; run < RUNS; run++) {
    const start = Date.now();
    const page = await browser.open(at("/autoscaling.k8s.io/v1/VerticalPodAutoscaler/fake-token/default/web"));
    await page.getByTestId("vpa-summary").getByText(line).waitFor({ timeout: 60_000 });
    summary.push(Date.now() - start);
    if (run < RUNS - 1) await page.close();
    else {
      await watchFrames(page);
      const churn = { apiVersion: "v1", kind: "Pod", perSecond: 100, durationMs: SECONDS * 1000, modify: 1, create: 0, delete: 0 };
      await cluster.control("POST", "/_fake/churn", churn);
      await page.waitForTimeout(SECONDS * 1000 + 500);
      const { frames, long } = await stopFrames(page);
      console.log(`100 pod events/s for ${SECONDS} s: frames median ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}; long tasks ${long.length}, longest ${ms(Math.max(0, ...long))}`);
      await page.close();
    }
  }
  console.log(`VPA page over ${PODS} pods: summary ${ms(quantile(summary, 0.5))} (median of ${RUNS})`);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
