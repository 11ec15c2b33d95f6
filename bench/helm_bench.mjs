// Helm releases in headless chromium against `tessaryn --serve`:
//   - 500 releases over 2 contexts: time from navigation to every row listed;
//   - a release whose manifest is 5 MB: time from a click on its Resources
//     tab to the table of its objects painted;
//   - the rollback dialog between two revisions with 2,000-line values each:
//     time from a click on Rollback to the side-by-side diff painted.
//
//   node bench/helm_bench.mjs [runs]
//
// runs (repeats of each figure; the median is printed) defaults to 3.
// Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { helmReleaseSecret, launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { mergeKubeconfigTexts } from "../e2e/kubeconfigs.mjs";
import { ms, quantile } from "./figures.mjs";

const RUNS = Number(process.argv[2] || 3);
const RELEASES = 500;
const MANIFEST_BYTES = 5 * 1024 * 1024;
const VALUE_LINES = 2_000;

const clusters = [await startFakeCluster({ prefix: "east" }), await startFakeCluster({ prefix: "west" })];
const dir = await mkdtemp(join(tmpdir(), "tessaryn-helm-bench-"));
const kubeconfig = join(dir, "kubeconfig.yaml");
await writeFile(kubeconfig, mergeKubeconfigTexts(await Promise.all(clusters.map((c) => readFile(c.kubeconfig, "utf8")))), { mode: 0o600 });
const app = await startApp({ env: { KUBECONFIG: kubeconfig } });
const browser = await launchBrowser();
const contexts = clusters.map((c) => `${c.prefix}-token`);
const at = (names, path) => `${app.origin}/explore/${names.join(",")}?path=${encodeURIComponent(path)}#key=${app.key}`;

// Waits, in the page, for `expression` to hold, checked every frame; answers
// the time from `window.__start` to the frame after.
const untilPainted = (page, expression) =>
  page.evaluate(
    (expression) =>
      new Promise((resolve) => {
        const holds = new Function(`return ${expression}`);
        const frame = () => (holds() ? requestAnimationFrame(() => resolve(performance.now() - window.__start)) : requestAnimationFrame(frame));
        frame();
      }),
    expression,
  );

try {
  await releaseList();
  await resourcesTab();
  await rollbackDiff();
} finally {
  await browser.close();
  await app.stop();
  for (const c of clusters) await c.stop();
  await rm(dir, { recursive: true, force: true });
}

async function releaseList() {
  for (const [i, c] of clusters.entries()) {
    const secrets = [];
    for (let n = 0; n < RELEASES / clusters.length; n++)
      secrets.push(helmReleaseSecret({ name: `app-${i}-${n}`, namespace: `team-${n % 10}`, version: 1 + (n % 4), chart: ["nginx", `1.${n % 7}.0`], config: { replicaCount: n % 5 } }));
    await c.control("POST", "/_fake/objects", secrets);
  }
  const times = [];
  for (let r = 0; r < RUNS; r++) {
    const page = await browser.context.newPage();
    const start = Date.now();
    await page.goto(at(contexts, "/helm/v1/Release"));
    await page.getByTestId("row-count").filter({ hasText: `${RELEASES} Releases` }).waitFor({ timeout: 60_000 });
    times.push(Date.now() - start);
    await page.close();
  }
  console.log(`${RELEASES} releases over ${contexts.length} contexts, navigation to every row: median ${ms(quantile(times, 0.5))} (${times.length} runs)`);
}

async function resourcesTab() {
  const docs = [];
  let size = 0;
  for (let i = 0; size < MANIFEST_BYTES; i++) {
    const doc = `---\n# Source: big/templates/cm-${i}.yaml\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cm-${i}\ndata:\n  payload: "${"x".repeat(900)}"\n`;
    docs.push(doc);
    size += doc.length;
  }
  await clusters[0].control("POST", "/_fake/objects", [helmReleaseSecret({ name: "big", chart: ["big", "1.0.0"], manifest: docs.join("") })]);
  const times = [];
  for (let r = 0; r < RUNS; r++) {
    const page = await browser.context.newPage();
    await page.goto(at([contexts[0]], "/helm/v1/Release/east-token/default/big"));
    await page.getByTestId("detail-tabs").waitFor({ timeout: 60_000 });
    await page.evaluate(() => {
      window.__start = performance.now();
      document.querySelector('[data-testid=detail-tabs] [data-tab-name="Resources"]').click();
    });
    times.push(await untilPainted(page, `document.querySelectorAll("[data-testid=release-resources] tbody tr").length === ${docs.length}`));
    await page.close();
  }
  console.log(`Resources tab of a ${(size / 1024 / 1024).toFixed(1)} MB manifest (${docs.length.toLocaleString("en")} objects), click to table: median ${ms(quantile(times, 0.5))}`);
}

async function rollbackDiff() {
  const values = (revision) => Object.fromEntries(Array.from({ length: VALUE_LINES }, (_, i) => [`key${i}`, i % 10 === 0 ? `value ${i} of ${revision}` : `value ${i}`]));
  await clusters[0].control("POST", "/_fake/objects", [
    helmReleaseSecret({ name: "wide", version: 1, status: "superseded", config: values(1) }),
    helmReleaseSecret({ name: "wide", version: 2, config: values(2) }),
  ]);
  const times = [];
  for (let r = 0; r < RUNS; r++) {
    const page = await browser.context.newPage();
    await page.goto(at([contexts[0]], "/helm/v1/Release/east-token/default/wide"));
    await page.getByTestId("action-bar").getByRole("button", { name: "Rollback", exact: true }).waitFor({ timeout: 60_000 });
    await page.evaluate(() => {
      window.__start = performance.now();
      [...document.querySelectorAll("[data-testid=action-bar] button")].find((b) => b.textContent === "Rollback").click();
    });
    times.push(await untilPainted(page, `Boolean(document.querySelector("[data-testid=rollback-diff] .modified .view-lines .view-line")?.textContent)`));
    await page.close();
  }
  console.log(`rollback diff of two ${VALUE_LINES.toLocaleString("en")}-line values, click to painted diff: median ${ms(quantile(times, 0.5))}`);
}
