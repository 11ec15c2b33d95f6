// Object pages in headless chromium against `tessaryn --serve`:
//   - time from a click on the YAML tab to the editor's text painted: the
//     first time (the editor's code loads then) and the median of later times;
//   - the YAML tab's parse and patch per keystroke while editing a 5,000-line
//     object (its "tessaryn:yaml-parse-patch" measures): median and p95;
//   - for a ConfigMap mounted by 2,000 pods, time from navigation to its
//     "Referenced By" group listing them.
//
//   node bench/object_pages_bench.mjs [later] [keystrokes]
//
// later (the later YAML tab clicks) defaults to 10, keystrokes to 100.
// Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, recordCalls, startApp, startFakeCluster } from "../e2e/harness.mjs";

const LATER = Number(process.argv[2] || 10);
const KEYSTROKES = Number(process.argv[3] || 100);
const LINES = 5_000;
const PODS = 2_000;
const SHOWN = 3;

const quantile = (samples, q) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
};
const ms = (v) => `${v.toFixed(1)} ms`;

// Keeps the YAML tab's parse-and-patch measures: the tab takes them off the
// timeline at once, only an observer sees them.
function observe() {
  window.__bench = { parses: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "tessaryn:yaml-parse-patch") window.__bench.parses.push(e.duration);
  }).observe({ type: "measure" });
}

// Clicks the named tab and answers the time until the frame after the
// editor shows text.
function clickToPaint(name) {
  return new Promise((resolve) => {
    const start = performance.now();
    document.querySelector(`[data-testid=detail-tabs] [data-tab-name="${name}"]`).click();
    const frame = () => {
      if (document.querySelector("[data-testid=yaml-editor] .view-lines .view-line")?.textContent) {
        requestAnimationFrame(() => resolve(performance.now() - start));
      } else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
await recordCalls(browser);
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
try {
  await yamlTab();
  await keystrokes();
  await referencedBy();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}

async function yamlTab() {
  await cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace: "default", name: "web", labels: { app: "web" } },
      spec: {
        replicas: 3,
        selector: { matchLabels: { app: "web" } },
        template: { metadata: { labels: { app: "web" } }, spec: { containers: [{ name: "app", image: "nginx" }] } },
      },
    },
  ]);
  const page = await browser.open(at("/apps/v1/Deployment/fake-token/default/web"));
  await page.getByTestId("detail-header").waitFor();
  await page.locator('[data-testid=detail-tabs] [data-tab-name="Overview"]').waitFor();
  const first = await page.evaluate(clickToPaint, "YAML");
  const later = [];
  for (let i = 0; i < LATER; i++) {
    await page.locator('[data-testid=detail-tabs] [data-tab-name="Overview"]').click();
    await page.getByTestId("yaml-tab").waitFor({ state: "detached" });
    later.push(await page.evaluate(clickToPaint, "YAML"));
  }
  console.log(`YAML tab click to painted editor: first ${ms(first)}, later median ${ms(quantile(later, 0.5))} (${later.length} clicks)`);
  await page.close();
}

async function keystrokes() {
  const data = {};
  for (let i = 0; i < LINES; i++) data[`key-${String(i).padStart(4, "0")}`] = `value ${i}`;
  await cluster.control("POST", "/_fake/objects", [{ apiVersion: "v1", kind: "ConfigMap", metadata: { namespace: "default", name: "big" }, data }]);
  const page = await browser.context.newPage();
  await page.addInitScript(observe);
  await page.goto(at("/v1/ConfigMap/fake-token/default/big?tab=YAML"));
  await page.locator("[data-testid=yaml-editor] .view-lines .view-line").first().waitFor({ timeout: 60_000 });
  await page.keyboard.press("Control+E");
  await page.locator("[data-testid=yaml-tab][data-mode=edit]").waitFor();
  await page.locator("[data-testid=yaml-editor] .view-lines").click();
  // A value's line near the top (data comes first): typing there keeps the text valid.
  await page.keyboard.press("Control+Home");
  for (let i = 0; i < 10; i++) await page.keyboard.press("ArrowDown");
  await page.keyboard.press("End");
  await page.evaluate(() => (window.__bench.parses.length = 0));
  for (let i = 0; i < KEYSTROKES; i++) await page.keyboard.type(String(i % 10));
  await page.waitForFunction((n) => window.__bench.parses.length >= n, KEYSTROKES, { timeout: 60_000 });
  const parses = await page.evaluate(() => window.__bench.parses);
  const changes = await page.getByTestId("change-count").textContent();
  console.log(
    `parse and patch per keystroke, ${LINES.toLocaleString("en")}-line ConfigMap: median ${ms(quantile(parses, 0.5))}, p95 ${ms(quantile(parses, 0.95))}, max ${ms(Math.max(...parses))} (${parses.length} keystrokes, "${changes}")`,
  );
  await page.close();
}

async function referencedBy() {
  await cluster.control("POST", "/_fake/objects", [{ apiVersion: "v1", kind: "ConfigMap", metadata: { namespace: "refs", name: "shared" }, data: { a: "1" } }]);
  const pod = {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace: "refs", name: "user" },
    spec: { containers: [{ name: "app", image: "x" }], volumes: [{ name: "cfg", configMap: { name: "shared" } }] },
    status: { phase: "Running" },
  };
  await cluster.control("POST", "/_fake/generate", { template: pod, count: PODS, namespaces: ["refs"] });
  const page = await browser.context.newPage();
  await page.addInitScript((more) => {
    window.__refs = {};
    const frame = (now) => {
      if (window.__refs.header === undefined && document.querySelector("[data-testid=detail-header]")) window.__refs.header = now;
      const group = document.querySelector("[data-testid=metadata-referenced-by] [data-testid=reference-group]");
      if (group && [...group.querySelectorAll("button")].some((b) => b.textContent === more)) return (window.__refs.listed = now);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, `+${PODS - SHOWN} more`);
  await page.goto(at("/v1/ConfigMap/fake-token/refs/shared"));
  await page.waitForFunction(() => window.__refs?.listed !== undefined, null, { timeout: 120_000 });
  const t = await page.evaluate(() => window.__refs);
  console.log(`Referenced By, ConfigMap mounted by ${PODS.toLocaleString("en")} pods: listed ${ms(t.listed)} after navigation (header ${ms(t.header)}, ${ms(t.listed - t.header)} later)`);
  await page.close();
}
