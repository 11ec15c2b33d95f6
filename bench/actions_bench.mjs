// Object actions in headless chromium against `tessaryn --serve` and the fake
// API server: the time from Apply to the closed create dialog for one dropped
// file of 200 ConfigMaps, and from Delete to the notice for 500 selected
// ConfigMaps.
//
//   node bench/actions_bench.mjs [rounds]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile } from "./figures.mjs";

const ROUNDS = Number(process.argv[2] || 3);
const CREATED = 200;
const DELETED = 500;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path, ns) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}&namespaces=${ns}#key=${app.key}`;

function manyConfigMaps(namespace, n) {
  const docs = [];
  for (let i = 0; i < n; i++) docs.push(`apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cm-${i}\n  namespace: ${namespace}\ndata:\n  n: "${i}"`);
  return docs.join("\n---\n");
}

async function createRound(round) {
  const ns = `create-${round}`;
  await cluster.control("POST", "/_fake/objects", [{ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }]);
  const page = await browser.open(at("/v1/ConfigMap", ns));
  await page.getByTestId("resource-list").waitFor();
  await page.keyboard.press("Control+Shift+C");
  await page.getByRole("dialog").waitFor();
  await page.locator("[data-testid=create-yaml] .view-lines").waitFor();
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], "many.yaml"));
    const el = document.querySelector("[data-testid=create-editor]");
    for (const type of ["dragenter", "dragover", "drop"]) el.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  }, manyConfigMaps(ns, CREATED));
  await page.waitForFunction(() => document.querySelector("[data-testid=create-yaml] .view-lines")?.innerText.includes("cm-1"));
  const start = Date.now();
  await page.keyboard.press("Control+Enter");
  await page.getByRole("dialog").waitFor({ state: "detached", timeout: 120_000 });
  const took = Date.now() - start;
  await page.close();
  return took;
}

async function deleteRound(round) {
  const ns = `delete-${round}`;
  await cluster.control("POST", "/_fake/generate", {
    template: { apiVersion: "v1", kind: "ConfigMap", metadata: { name: "doomed", namespace: ns }, data: { a: "1" } },
    count: DELETED,
  });
  const page = await browser.open(at("/v1/ConfigMap", ns));
  await page.getByTestId("row-count").filter({ hasText: `${DELETED} ConfigMaps` }).waitFor({ timeout: 60_000 });
  await page.locator("[role=row][data-row]").first().click();
  await page.keyboard.press("Control+A");
  await page.locator("[role=row][data-row]").first().click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Delete" }).click();
  await page.getByRole("dialog").getByRole("heading", { name: `Delete ${DELETED} configmaps` }).waitFor();
  const start = Date.now();
  await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
  await page.getByTestId("notification-description").filter({ hasText: `${DELETED} ConfigMaps will be deleted in the background.` }).waitFor({ timeout: 120_000 });
  const took = Date.now() - start;
  await page.close();
  return took;
}

try {
  const creates = [];
  const deletes = [];
  for (let r = 0; r < ROUNDS; r++) {
    creates.push(await createRound(r));
    deletes.push(await deleteRound(r));
  }
  console.log(`create ${CREATED} documents from one file: median ${ms(quantile(creates, 0.5))}, max ${ms(Math.max(...creates))} (${ROUNDS} rounds)`);
  console.log(`delete ${DELETED} selected objects: median ${ms(quantile(deletes, 0.5))}, max ${ms(Math.max(...deletes))} (${ROUNDS} rounds)`);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
