// A gateway's page in headless chromium against `tessaryn --serve`: 2,000
// routes of each kind attached to one Gateway, the "HTTP Routes" panel open;
// time from navigation to the first route row, and to all four panels'
// counts reading every route.
//
//   node bench/ext_gateway_bench.mjs [runs]
//
// runs (page loads per figure) defaults to 3; each figure prints its median.
// Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { gatewayApiCrds } from "../e2e/fixtures/crds/gateway-api.mjs";
import { gatewayApiExperimentalCrds } from "../e2e/fixtures/crds/gateway-api-experimental.mjs";
import { ms, quantile } from "./figures.mjs";

const RUNS = Number(process.argv[2] || 3);
const ROUTES = 2_000;
const GW = "gateway.networking.k8s.io";
const KINDS = [
  ["HTTPRoute", "v1"],
  ["GRPCRoute", "v1"],
  ["TLSRoute", "v1alpha2"],
  ["TCPRoute", "v1alpha2"],
];

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
const load = (objects) => cluster.control("POST", "/_fake/objects", objects);
const median = (samples) => quantile(samples, 0.5);
const when = async (page, ready, arg) => (await page.waitForFunction(new Function("arg", `return (${ready})(arg) && performance.now()`), arg, { polling: "raf", timeout: 120_000 })).jsonValue();

const route = (kind, version, i) => ({
  apiVersion: `${GW}/${version}`,
  kind,
  metadata: { namespace: "web", name: `${kind.toLowerCase()}-${i}` },
  spec: {
    parentRefs: [{ name: "gw" }],
    ...(kind === "TCPRoute" ? {} : { hostnames: [`h${i}.example.com`] }),
    rules: [{ ...(kind === "HTTPRoute" ? { matches: [{ path: { value: `/p${i}` } }] } : {}), backendRefs: [{ name: `svc-${i % 50}`, port: 80 }] }],
  },
  status: { parents: [{ parentRef: { name: "gw" }, conditions: [{ type: "Accepted", status: i % 7 === 0 ? "False" : "True" }] }] },
});

try {
  await load([...gatewayApiCrds.filter((d) => d.spec.names.kind !== "TLSRoute"), ...gatewayApiExperimentalCrds]);
  await load([
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "web" } },
    { apiVersion: `${GW}/v1`, kind: "Gateway", metadata: { namespace: "web", name: "gw" }, spec: { gatewayClassName: "shared", listeners: [{ name: "http", protocol: "HTTP", port: 80 }] } },
  ]);
  for (const [kind, version] of KINDS) {
    for (let start = 0; start < ROUTES; start += 500) await load(Array.from({ length: 500 }, (_, j) => route(kind, version, start + j)));
  }

  const path = `/${GW}/v1/Gateway/fake-token/web/gw`;
  // Open the HTTP panel once; the page keeps it open for the measured loads.
  const warm = await browser.open(at(path));
  await warm.getByTestId("routes-HTTPRoute").getByRole("button", { name: "HTTP Routes" }).click();
  await warm.locator("[data-testid=routes-HTTPRoute] [role=row][data-row]").first().waitFor({ timeout: 120_000 });
  await warm.close();

  const first = [];
  const counted = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.open(at(path));
    const [one, all] = await Promise.all([
      when(page, () => document.querySelector("[data-testid=routes-HTTPRoute] [role=row][data-row]") !== null),
      when(page, (n) => [...document.querySelectorAll("[data-testid=panel-count]")].filter((e) => e.textContent === String(n)).length === 4, ROUTES),
    ]);
    first.push(one);
    counted.push(all);
    await page.close();
  }
  console.log(`Gateway page, ${ROUTES} routes of each of 4 kinds, HTTP panel open: first route row ${ms(median(first))}, all panels counted ${ms(median(counted))} (median of ${RUNS})`);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
