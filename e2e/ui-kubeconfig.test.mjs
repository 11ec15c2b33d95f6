// The empty picker and the Kubeconfig tab: locations added through the file
// dialog and by path, and removed again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { launchBrowser, screenshotThemes, startApp } from "./harness.mjs";
import { writeKubeconfig } from "./kubeconfigs.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};
let dir;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), "tessaryn-kubeconfig-"));
  env.app = await startApp({ env: { KUBECONFIG: join(dir, "absent.yaml") }, preferences: { theme: "dark" } });
  env.browser = await launchBrowser();
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await rm(dir, { recursive: true, force: true });
});

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const preferences = async () => JSON.parse(await readFile(join(env.app.configDir, "preferences.json"), "utf8"));

test("with no context the picker says where it looked; the Kubeconfig tab adds, lists and removes locations", async () => {
  const page = await env.browser.open(at("/"));
  await page.getByText("No contexts", { exact: true }).waitFor();
  const empty = await page.getByTestId("no-contexts").textContent();
  assert.match(empty, /did not find any Kubernetes context/);
  assert.match(empty, /in \$TESSARYNCONFIG, \$KUBECONFIG or ~\/\.kube\/config\./);
  await page.screenshot({ path: join(SHOTS, "picker-empty.png") });

  await page.getByRole("button", { name: "Configure Kubeconfig" }).click();
  const tab = page.getByTestId("kubeconfig-settings");
  await tab.getByText("Kubeconfig Sources").waitFor();
  await tab.locator("[data-location]").first().waitFor();

  const file = await writeKubeconfig(join(dir, "team.yaml"), [
    { name: "team-a", server: "https://127.0.0.1:1" },
    { name: "team-b", server: "https://127.0.0.1:1" },
  ]);
  await env.app.queueDialog([file]);
  await tab.getByRole("button", { name: "Add Files" }).click();
  const row = tab.locator(`[data-location="${file}"]`);
  await row.waitFor();
  assert.match(await row.textContent(), /1 file · 2 contexts/);
  assert.deepEqual((await preferences()).kubeconfigs, [{ path: file }]);
  await page.locator('[data-entry="team-a"]').waitFor({ state: "attached" });
  await page.screenshot({ path: join(SHOTS, "kubeconfig-tab.png") });

  const missing = join(dir, "missing.yaml");
  await tab.getByRole("button", { name: "Enter Path" }).click();
  await tab.getByLabel("Path:").fill(`  ${missing}  `);
  await tab.getByRole("button", { name: "Add", exact: true }).click();
  const absent = tab.locator(`[data-location="${missing}"]`);
  await absent.waitFor();
  assert.match(await absent.locator(".text-amber-500").textContent(), /not found/);
  await absent.getByRole("button", { name: "Remove" }).click();
  await absent.waitFor({ state: "detached" });
  assert.deepEqual((await preferences()).kubeconfigs, [{ path: file }]);

  await row.getByRole("button", { name: "Remove" }).click();
  await row.waitFor({ state: "detached" });
  assert.deepEqual((await preferences()).kubeconfigs, []);
  await page.getByLabel("Close").click();
  await page.getByTestId("no-contexts").waitFor();
  await page.close();
});

test("a KUBECONFIG list holding a FIFO shows the other file's contexts and names the FIFO", async () => {
  const good = await writeKubeconfig(join(dir, "good.yaml"), [
    { name: "good-a", server: "https://127.0.0.1:1" },
    { name: "good-b", server: "https://127.0.0.1:1" },
  ]);
  const fifo = join(dir, "fifo");
  execFileSync("mkfifo", [fifo]);
  const app = await startApp({ env: { KUBECONFIG: `${good}:${fifo}` }, preferences: { theme: "dark" } });
  try {
    const page = await env.browser.open(`${app.origin}/#key=${app.key}`);
    await page.locator('[data-entry="good-a"]').waitFor({ state: "attached" });
    await page.locator('[data-entry="good-b"]').waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "Kubeconfig" }).click();
    const row = page.getByTestId("kubeconfig-settings").locator('[data-location="KUBECONFIG"]');
    await row.waitFor();
    assert.match(await row.textContent(), /2 files · 2 contexts/);
    assert.equal(
      await row.getByTestId("location-file-error").textContent(),
      `${fifo}: failed to read kubeconfig from "${fifo}": not a regular file`,
    );
    await screenshotThemes(page, SHOTS, "kubeconfig-tab-fifo");
    await page.close();
  } finally {
    await app.stop();
  }
});
