// Lists of 10,000 objects in headless chromium against `tessaryn --serve` and
// the fake API server: the time from opening the list to all rows counted,
// for Widgets with five printer columns (one a JSONPath filter) beside
// ServiceAccounts with the shared columns only; then the printer-column
// converter alone, per 1,000 rows, in Node.
//
//   node bench/columns_bench.mjs [rounds]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { importUi } from "./uiBundle.mjs";

const ROUNDS = Number(process.argv[2] || 5);
const OBJECTS = 10_000;

function summary(name, samples, unit = "ms") {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name}: median ${at(0.5).toFixed(1)} ${unit}, p95 ${at(0.95).toFixed(1)} ${unit} (${samples.length} rounds)`);
}

const COLUMNS = [
  { name: "Phase", type: "string", jsonPath: ".status.phase" },
  { name: "Replicas", type: "integer", jsonPath: ".spec.replicas" },
  { name: "Ready", type: "string", jsonPath: '.status.conditions[?(@.type=="Ready")].status' },
  { name: "Enabled", type: "boolean", jsonPath: ".spec.enabled" },
  { name: "Started", type: "date", jsonPath: ".status.startedAt" },
];

const created = new Date(Date.now() - 3_600_000).toISOString().replace(/\.\d+Z$/, "Z");
const widget = (i) => ({
  apiVersion: "example.com/v1",
  kind: "Widget",
  metadata: { name: `widget-${String(i).padStart(5, "0")}`, namespace: "default", creationTimestamp: created },
  spec: { replicas: i % 7, enabled: i % 2 === 0 },
  status: { phase: "Running", startedAt: created, conditions: [{ type: "Synced", status: "True" }, { type: "Ready", status: i % 3 ? "True" : "False" }] },
});
const serviceAccount = (i) => ({
  apiVersion: "v1",
  kind: "ServiceAccount",
  metadata: { name: `sa-${String(i).padStart(5, "0")}`, namespace: "default", creationTimestamp: created },
});

// The converter from the UI's sources, bundled for Node.
const converterModule = () =>
  importUi(`
    export { convertRow } from "./src/watch/converters";
    export { registerDescriptor } from "./src/customresources/descriptors";
    export { registerDescriptorConverter } from "./src/customresources/converter";`);

async function listTimes(browser, app, path, count) {
  const samples = [];
  for (let i = 0; i < ROUNDS; i++) {
    const start = performance.now();
    const page = await browser.open(`${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`);
    await page.waitForFunction((n) => document.body.textContent.includes(n), `${count} `, { timeout: 120_000 });
    samples.push(performance.now() - start);
    await page.close();
  }
  return samples;
}

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
try {
  await cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "apiextensions.k8s.io/v1",
      kind: "CustomResourceDefinition",
      metadata: { name: "widgets.example.com" },
      spec: {
        group: "example.com",
        scope: "Namespaced",
        names: { plural: "widgets", singular: "widget", kind: "Widget", listKind: "WidgetList" },
        versions: [{ name: "v1", served: true, storage: true, additionalPrinterColumns: COLUMNS }],
      },
    },
  ]);
  await cluster.control("POST", "/_fake/objects", Array.from({ length: OBJECTS }, (_, i) => widget(i)));
  await cluster.control("POST", "/_fake/objects", Array.from({ length: OBJECTS }, (_, i) => serviceAccount(i)));

  summary(`${OBJECTS} Widgets, five printer columns, open to all rows`, await listTimes(browser, app, "/example.com/v1/Widget", OBJECTS));
  summary(`${OBJECTS} ServiceAccounts, shared columns, open to all rows`, await listTimes(browser, app, "/v1/ServiceAccount", OBJECTS));

  const m = await converterModule();
  m.registerDescriptor({ apiGroup: "example.com", version: "v1", kind: "Widget", scope: "Namespaced", columns: COLUMNS });
  m.registerDescriptorConverter("example.com/v1", "Widget");
  const objects = Array.from({ length: 1000 }, (_, i) => ({ ...widget(i), headers: { context: "c" } }));
  for (const o of objects) m.convertRow(o, undefined);
  const per1000 = [];
  for (let r = 0; r < 20; r++) {
    const start = performance.now();
    for (const o of objects) m.convertRow(o, undefined);
    per1000.push(performance.now() - start);
  }
  summary("printer-column converter, per 1,000 rows", per1000);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
