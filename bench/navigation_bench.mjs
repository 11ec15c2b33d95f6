// The explorer's navigation with 500 custom kinds in 60 API groups, in headless
// chromium against `tessaryn --serve` and the fake API server: the sidebar's
// render of the custom tree, a palette keystroke to its paint over every item,
// and browsing 10,000 pods from the palette (Tab to the first rows).
//
//   node bench/navigation_bench.mjs [rounds]
//
// Prints median and p95 in milliseconds. Binaries as for the browser tests.
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";

const ROUNDS = Number(process.argv[2] || 20);
const KINDS = 500;
const GROUPS = 60;
const PODS = 10_000;

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name}: median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms (${samples.length} rounds)`);
}

// The stored catalogue of one context, as the sidebar reads it at start.
function catalogue() {
  const groups = {};
  for (let i = 0; i < KINDS; i++) {
    const group = `g${i % GROUPS}.${["example.com", "example.org", "test.io"][i % 3]}`;
    (groups[group] ??= []).push({ version: "v1", kind: `Kind${i}`, scope: "Namespaced", name: `kind${i}s.${group}`, columns: [] });
  }
  return groups;
}

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
try {
  const pod = { apiVersion: "v1", kind: "Pod", metadata: { generateName: "web-" }, spec: { containers: [{ name: "c", image: "busybox" }] } };
  await cluster.control("POST", "/_fake/generate", { template: pod, count: PODS, namespaces: Array.from({ length: 10 }, (_, i) => `ns-${i}`) });
  // The CRD list keeps failing, so the stored kinds are what the sidebar shows.
  await cluster.control("POST", "/_fake/faults", { path: "/apis/apiextensions.k8s.io/v1/customresourcedefinitions", status: 503 });
  const url = `${app.origin}/explore/fake-token?path=/v1/ServiceAccount#key=${app.key}`;
  const page = await browser.open(url);
  await page.evaluate(async (value) => {
    const ipc = window.__TESSARYN_IPC__;
    const rid = await ipc.invoke("plugin:store|load", { path: "./cache.json" });
    await ipc.invoke("plugin:store|set", { rid, key: "context.fake-token.crds", value });
  }, JSON.stringify(catalogue()));

  const render = [];
  // Time since the page's start at which the custom tree is first painted.
  await page.addInitScript(() => {
    const seen = () => (document.querySelector("[data-testid=custom-tree]") ? (window.__treeAt = performance.now()) : requestAnimationFrame(seen));
    requestAnimationFrame(seen);
  });
  for (let i = 0; i < ROUNDS; i++) {
    await page.reload();
    await page.waitForFunction(() => window.__treeAt !== undefined, null, { timeout: 60_000 });
    render.push(await page.evaluate(() => window.__treeAt));
  }
  summary(`sidebar with ${KINDS} CRDs in ${GROUPS} groups: page start to painted tree`, render);

  await page.keyboard.press("Control+K");
  await page.getByTestId("command-palette").waitFor();
  const search = [];
  const texts = ["k", "kind4", "pods", "g1", "kind49", "deploy", ""];
  for (let i = 0; i < ROUNDS; i++) {
    search.push(
      await page.evaluate(async (text) => {
        const paint = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
        const field = document.querySelector("[data-testid=command-palette] input");
        const start = performance.now();
        field.value = text;
        field.dispatchEvent(new InputEvent("input", { bubbles: true }));
        return (await paint()) - start;
      }, texts[i % texts.length]),
    );
  }
  summary(`palette keystroke to paint over the items and ${KINDS} custom kinds`, search);

  const browse = [];
  for (let i = 0; i < Math.min(ROUNDS, 5); i++) {
    await page.evaluate(() => {
      const field = document.querySelector("[data-testid=command-palette] input");
      field.value = "Pods";
      field.dispatchEvent(new InputEvent("input", { bubbles: true }));
    });
    const start = await page.evaluate(() => performance.now());
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => document.querySelector("[data-testid=palette-browse]") && document.querySelector("[data-testid=command-palette] [role=option]"), null, { timeout: 120_000 });
    browse.push((await page.evaluate(() => performance.now())) - start);
    await page.keyboard.press("Escape");
  }
  summary(`browse of ${PODS} pods: Tab to the first rows`, browse);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
