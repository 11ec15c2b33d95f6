// Configuration and network pages in headless chromium against `tessaryn --serve`:
//   - a ConfigMap of 500 keys of 2 KB each: time from navigation to its first
//     20 entries painted, each scroll step that draws 20 more, and the page's
//     JS heap once every entry is drawn;
//   - a Service selecting 2,000 pods: time from navigation to its pod list
//     holding them all.
//
//   node bench/netconf_bench.mjs [keys] [pods]
//
// keys defaults to 500, pods to 2,000. Binaries as for the browser tests
// (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile } from "./figures.mjs";

const KEYS = Number(process.argv[2] || 500);
const PODS = Number(process.argv[3] || 2_000);
const VALUE_BYTES = 2_048;
const PAGE = 20;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
try {
  await configMap();
  await service();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}

async function configMap() {
  const data = {};
  // Plain text of many short lines: what a large properties-like value looks like.
  for (let i = 0; i < KEYS; i++) data[`key-${String(i).padStart(4, "0")}`] = `line ${i} `.repeat(Math.ceil(VALUE_BYTES / 10)).slice(0, VALUE_BYTES);
  await cluster.control("POST", "/_fake/objects", [{ apiVersion: "v1", kind: "ConfigMap", metadata: { namespace: "default", name: "big" }, data }]);
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    window.__start = performance.now();
  });
  await page.goto(at("/v1/ConfigMap/fake-token/default/big"));
  await page.waitForFunction((n) => document.querySelectorAll("[data-testid=data-entry]").length >= n, PAGE, { timeout: 60_000 });
  const first = await page.evaluate(() => performance.now() - window.__start);
  const steps = [];
  for (let shown = PAGE; shown < KEYS; shown += PAGE) {
    const next = Math.min(KEYS, shown + PAGE);
    steps.push(
      await page.evaluate(
        ([next]) => {
          const painted = new Promise((resolve) => {
            const start = performance.now();
            const frame = () => {
              if (document.querySelectorAll("[data-testid=data-entry]").length >= next) requestAnimationFrame(() => resolve(performance.now() - start));
              else requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
          });
          document.querySelector("[data-testid=data-end]").scrollIntoView();
          return painted;
        },
        [next],
      ),
    );
  }
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
  console.log(
    `ConfigMap of ${KEYS} keys x ${VALUE_BYTES / 1024} KB: first ${PAGE} painted ${ms(first)} after navigation; scroll step median ${ms(quantile(steps, 0.5))}, max ${ms(Math.max(...steps))} (${steps.length} steps); heap with all drawn ${(heap / 1048576).toFixed(1)} MiB`,
  );
  await page.close();
}

async function service() {
  await cluster.control("POST", "/_fake/objects", [
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "many" } },
    { apiVersion: "v1", kind: "Service", metadata: { namespace: "many", name: "web" }, spec: { selector: { app: "web" }, ports: [{ port: 80, protocol: "TCP" }] } },
  ]);
  const pod = { apiVersion: "v1", kind: "Pod", metadata: { namespace: "many", name: "web", labels: { app: "web" } }, spec: { containers: [{ name: "app", image: "x" }] }, status: { phase: "Running" } };
  await cluster.control("POST", "/_fake/generate", { template: pod, count: PODS, namespaces: ["many"] });
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    window.__start = performance.now();
  });
  await page.goto(at("/v1/Service/fake-token/many/web"));
  await page.waitForFunction((n) => Number(document.querySelector("[data-testid=service-pods] [role=table]")?.getAttribute("data-rows")) >= n, PODS, { timeout: 120_000 });
  const listed = await page.evaluate(() => performance.now() - window.__start);
  console.log(`Service selecting ${PODS.toLocaleString("en")} pods: pod list complete ${ms(listed)} after navigation`);
  await page.close();
}
