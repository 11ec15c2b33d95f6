// The metrics display's list code alone, in Node on the UI's sources: one
// metrics answer for 10,000 pods applied to a list sorted by CPU (every usage
// changed, then none), and a start with 500 stored definitions up to their
// registered row converters. No page, no transport and no drawing are in
// these figures: the refresh's main-thread time in the browser is printed by
// bench/ui_list_bench.mjs.
//
//   node bench/metrics_bench.mjs [rounds]
import { ms, quantile } from "./figures.mjs";
import { importUi } from "./uiBundle.mjs";

const ROUNDS = Number(process.argv[2] || 10);
const PODS = 10_000;
const DEFINITIONS = 500;

const uiModule = () =>
  importUi(
    `
    import "./src/kinds/pod/row";
    export { createRoot } from "solid-js";
    export { ResourceCache } from "./src/watch/resourceCache";
    export { createRowStore } from "./src/watch/rowStore";
    export { refreshListMetrics } from "./src/metrics/refresh";
    export { createCustomResources } from "./src/customresources/useCustomResources";
    export { rowConverter } from "./src/watch/converters";`,
    { reactive: true },
  );

const pod = (i) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { name: `pod-${i}`, namespace: "default", uid: `uid-${i}`, resourceVersion: "1" },
  headers: { context: "k" },
  spec: { containers: [{ name: "app", resources: { requests: { cpu: "100m", memory: "64Mi" }, limits: { cpu: "1", memory: "256Mi" } } }] },
});
// As the native side answers a list: per pod [namespace, name, then container,
// cpu, memory for each container], amounts as quantity texts for the UI to read.
const answerOf = (round) => Array.from({ length: PODS }, (_, i) => ["default", `pod-${i}`, "app", `${(i * 7 + round * 13) % 997}m`, `${(i % 300) + round}Mi`]);

async function refreshFigures(ui) {
  const cache = new ui.ResourceCache();
  const rows = ui.createRoot(() => ui.createRowStore({ by: "cpuUsage", dir: "desc" }));
  rows.applyChanges({ insert: Array.from({ length: PODS }, (_, i) => cache.add(pod(i))) });
  const request = {
    apiVersion: "v1",
    kind: "Pod",
    subscriberId: "bench",
    contexts: ["k"],
    namespaces: [],
    columnsDef: { cpuUsage: { title: "CPU Usage", metrics: true } },
    cache,
    rows,
    connected: () => true,
  };
  const changed = [];
  const same = [];
  for (let round = 0; round < ROUNDS; round++) {
    const answer = answerOf(round);
    let start = performance.now();
    await ui.refreshListMetrics(request, {}, async () => answer);
    changed.push(performance.now() - start);
    start = performance.now();
    await ui.refreshListMetrics(request, {}, async () => answer);
    same.push(performance.now() - start);
  }
  console.log(`list code in Node (no page): metrics answer for ${PODS} pods, all changed, list sorted by CPU: median ${ms(quantile(changed, 0.5))}, p95 ${ms(quantile(changed, 0.95))}`);
  console.log(`list code in Node (no page): metrics answer for ${PODS} pods, none changed: median ${ms(quantile(same, 0.5))}, p95 ${ms(quantile(same, 0.95))}`);
}

async function startFigures(ui) {
  const catalogue = {};
  for (let i = 0; i < DEFINITIONS; i++) {
    const group = `g${i % 50}.example.com`;
    (catalogue[group] ??= []).push({
      version: "v1",
      kind: `Kind${i}`,
      scope: i % 3 ? "Namespaced" : "Cluster",
      name: `kind${i}s.${group}`,
      columns: [{ name: "Phase", type: "string", jsonPath: ".status.phase" }, { name: "Size", type: "integer", jsonPath: ".spec.size" }],
    });
  }
  const stored = JSON.stringify(catalogue);
  const samples = [];
  for (let round = 0; round < ROUNDS; round++) {
    const data = new Map([["context.k.crds", stored]]);
    const storage = { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), removeItem: (k) => void data.delete(k) };
    const start = performance.now();
    const custom = ui.createRoot(() => ui.createCustomResources(() => ["k"], { storage, listCrds: () => new Promise(() => {}) }));
    ui.rowConverter("g1.example.com/v1", `Kind${DEFINITIONS - 49}`);
    samples.push(performance.now() - start);
    if (Object.keys(custom.customApiGroups()).length !== 50) throw new Error("the stored catalogue did not load");
  }
  console.log(`list code in Node (no page): start with ${DEFINITIONS} stored definitions to registered converters: median ${ms(quantile(samples, 0.5))}, p95 ${ms(quantile(samples, 0.95))}`);
}

const ui = await uiModule();
await refreshFigures(ui);
await startFigures(ui);
