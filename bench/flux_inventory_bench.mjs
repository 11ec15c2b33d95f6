// A Kustomization page in headless chromium against `tessaryn --serve`: time
// from navigation to its inventory table holding every entry, for an
// inventory of 5,000 objects (median of several openings).
//
//   node bench/flux_inventory_bench.mjs [entries] [openings]
//
// entries defaults to 5000, openings to 5. Binaries as for the browser tests
// (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { fluxCrds } from "../e2e/fixtures/crds/flux.mjs";
import { ms, quantile } from "./figures.mjs";

const ENTRIES = Number(process.argv[2] || 5_000);
const OPENINGS = Number(process.argv[3] || 5);

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
try {
  await cluster.control("POST", "/_fake/objects", fluxCrds);
  const entries = Array.from({ length: ENTRIES }, (_, i) =>
    i % 2 ? { id: `apps-${i % 50}_web-${i}_apps_Deployment`, v: "v1" } : { id: `apps-${i % 50}_config-${i}__ConfigMap`, v: "v1" },
  );
  await cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "kustomize.toolkit.fluxcd.io/v1",
      kind: "Kustomization",
      metadata: { namespace: "flux-system", name: "apps" },
      spec: { interval: "10m", prune: true, sourceRef: { kind: "GitRepository", name: "apps" } },
      status: { inventory: { entries } },
    },
  ]);
  const times = [];
  for (let i = 0; i < OPENINGS; i++) {
    const page = await browser.context.newPage();
    const start = Date.now();
    await page.goto(at("/kustomize.toolkit.fluxcd.io/v1/Kustomization/fake-token/flux-system/apps"));
    await page.waitForFunction((n) => document.querySelectorAll("[data-testid=inventory-entry]").length === n, ENTRIES, { timeout: 120_000, polling: "raf" });
    times.push(Date.now() - start);
    await page.close();
  }
  console.log(`Kustomization page, ${ENTRIES.toLocaleString("en")}-entry inventory: every entry drawn ${ms(quantile(times, 0.5))} after navigation (median of ${times.length}, slowest ${ms(Math.max(...times))})`);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
