// An application managing many workloads, in headless chromium against
// `tessaryn --serve`: the list watchers its page starts for the workload
// cards (one per kind and namespace) and the time from navigation until every
// card shows its live status.
//
//   node bench/argocd_bench.mjs [workloads] [namespaces]
//
// workloads defaults to 300, namespaces to 6. Binaries as for the browser
// tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { calls, launchBrowser, recordCalls, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { argoCdCrds } from "../e2e/fixtures/crds/argocd.mjs";
import { ms } from "./figures.mjs";

const WORKLOADS = Number(process.argv[2] || 300);
const NAMESPACES = Number(process.argv[3] || 6);

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
try {
  const namespaces = Array.from({ length: NAMESPACES }, (_, i) => `team-${i}`);
  const workloads = Array.from({ length: WORKLOADS }, (_, i) => ({ namespace: namespaces[i % NAMESPACES], name: `web-${i}` }));
  await cluster.control("POST", "/_fake/objects", argoCdCrds);
  await cluster.control("POST", "/_fake/objects", [
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "argocd" } },
    ...namespaces.map((name) => ({ apiVersion: "v1", kind: "Namespace", metadata: { name } })),
    ...workloads.map(({ namespace, name }) => ({
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace, name },
      spec: { replicas: 2, selector: { matchLabels: { app: name } }, template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "app", image: "x" }] } } },
      status: { replicas: 2, readyReplicas: 2 },
    })),
    {
      apiVersion: "argoproj.io/v1alpha1",
      kind: "Application",
      metadata: { namespace: "argocd", name: "many" },
      spec: { source: { repoURL: "https://github.com/o/r.git", path: "." }, destination: { server: "https://kubernetes.default.svc" } },
      status: { sync: { status: "Synced" }, health: { status: "Healthy" }, resources: workloads.map((w) => ({ group: "apps", version: "v1", kind: "Deployment", ...w })) },
    },
  ]);
  await recordCalls(browser);
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    window.__start = performance.now();
  });
  await page.goto(at("/argoproj.io/v1alpha1/Application/fake-token/argocd/many"));
  await page.waitForFunction(
    (n) => {
      const cards = document.querySelectorAll("[data-testid=workload-card]");
      return cards.length >= n && document.querySelectorAll("[data-testid=card-loading]").length === 0 && [...cards].every((c) => c.textContent.includes("Running"));
    },
    WORKLOADS,
    { timeout: 120_000 },
  );
  const shown = await page.evaluate(() => performance.now() - window.__start);
  const watchers = (await calls(page, "start_watcher")).filter((c) => c.args.kind === "Deployment").length;
  console.log(`Application with ${WORKLOADS} workloads in ${NAMESPACES} namespaces: ${watchers} Deployment watchers; every card live ${ms(shown)} after navigation`);
  await page.close();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
