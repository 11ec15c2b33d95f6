// Helm releases against the fake cluster and the helm stand-in: the list's
// colours and menus, a release's page, the upgrade with its progress notice
// and cancel, the rollback's values and the uninstall of several.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, fakeHelm, helmReleaseSecret, launchBrowser, recordCalls, screenshotThemes, startApp, startFakeCluster } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};

const MANIFEST = [
  "---\n# Source: nginx/templates/service.yaml\napiVersion: v1\nkind: Service\nmetadata:\n  name: web\nspec:\n  ports: [{port: 80}]",
  "---\n# Source: nginx/templates/deployment.yaml\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\nspec:\n  replicas: 2",
].join("\n");
const DEFAULTS = { replicaCount: 1, image: { repository: "nginx", tag: "stable" } };
const web = (version, status, chartVersion, config) =>
  helmReleaseSecret({ name: "web", version, status, chart: ["nginx", chartVersion], appVersion: "1.25.3", values: DEFAULTS, config, manifest: MANIFEST, notes: "Visit <b>http://web.local</b>\n  to see it." });

const SEARCH = [
  { name: "repo-a/nginx", version: "1.4.0", app_version: "1.27.0" },
  { name: "repo-a/nginx", version: "1.3.0", app_version: "1.26.0" },
  { name: "repo-a/nginx", version: "1.2.0", app_version: "1.25.3" },
  { name: "repo-a/nginx-ingress", version: "4.0.0" },
  { name: "repo-b/nginx", version: "2.0.0" },
];

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  env.helm = await fakeHelm();
  env.cluster = await startFakeCluster();
  await env.cluster.control("POST", "/_fake/objects", [
    web(1, "superseded", "1.0.0", { replicaCount: 3 }),
    web(2, "superseded", "1.1.0", { replicaCount: 2 }),
    web(3, "deployed", "1.2.0", { replicaCount: 2 }),
    helmReleaseSecret({ name: "api", chart: ["redis", "18.0.0"], config: { auth: { enabled: false } } }),
    helmReleaseSecret({ name: "worker", version: 1, status: "superseded", chart: ["sidekiq", "0.9.0"] }),
    helmReleaseSecret({ name: "worker", version: 2, status: "failed", chart: ["sidekiq", "1.0.0"] }),
    helmReleaseSecret({ name: "cron", version: 1, status: "failed", chart: ["cron", "1.0.0"] }),
    helmReleaseSecret({ name: "cron", version: 2, chart: ["cron", "1.0.0"], config: { schedule: "@daily" } }),
  ]);
  env.app = await startApp({ env: { KUBECONFIG: env.cluster.kubeconfig, ...env.helm.env }, homeFiles: env.helm.homeFiles });
  env.browser = await launchBrowser();
  await recordCalls(env.browser);
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
  await env.helm?.stop();
});

const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const row = (page, name) => page.locator("[role=row][data-row]", { has: page.locator(`[role=cell][data-column=name]`, { hasText: new RegExp(`^${name}$`) }) });
const menuItems = (page) => page.getByTestId("context-menu").getByRole("menuitem").allTextContents();
const notice = (page, title) => page.getByTestId("notification-title").filter({ hasText: new RegExp(`^${title}$`) });
const actionButton = (page, name) => page.getByTestId("action-bar").getByRole("button", { name, exact: true });

const editorText = async (lines) => (await lines.innerText()).replace(/\u00a0/g, " ");

async function openList(page) {
  await page.goto(at("/helm/v1/Release"));
  await row(page, "web").waitFor();
  await row(page, "worker").waitFor();
}

async function openRelease(page, name, tab) {
  await page.goto(at(`/helm/v1/Release/fake-token/default/${name}${tab ? `?tab=${tab}` : ""}`));
  await page.getByTestId("detail-header").waitFor();
}

async function waitForRun(sub, count = 1) {
  for (let i = 0; i < 200; i++) {
    const runs = (await env.helm.runs()).filter((r) => r.argv?.[0] === sub);
    if (runs.length >= count) return runs;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no helm ${sub} run`);
}

test("the list colours statuses, labels charts and offers Rollback above revision 1", async () => {
  const page = await env.browser.context.newPage();
  await openList(page);
  assert.equal(await row(page, "web").locator("[data-column=chart]").textContent(), "nginx-1.2.0");
  assert.equal(await row(page, "web").locator("[data-column=revision]").textContent(), "3");
  assert.equal(await row(page, "web").locator("[data-column=status] [data-status-color]").getAttribute("data-status-color"), "success");
  assert.equal(await row(page, "worker").locator("[data-column=status] [data-status-color]").getAttribute("data-status-color"), "error");
  await screenshotThemes(page, SHOTS, "helm-list");

  await row(page, "web").click({ button: "right" });
  const webMenu = await menuItems(page);
  const order = ["Upgrade", "Rollback", "Open", "Add to Favorites", "History", "Uninstall"].map((entry) => webMenu.findIndex((t) => t.startsWith(entry)));
  assert.ok(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])), `${webMenu}`);
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  await row(page, "api").click({ button: "right" });
  const apiMenu = await menuItems(page);
  assert.ok(apiMenu.some((t) => t.startsWith("Upgrade")));
  assert.ok(!apiMenu.some((t) => t.startsWith("Rollback")), `no Rollback in ${apiMenu}`);
  await page.mouse.click(5, 5);

  await openRelease(page, "api");
  assert.equal(await actionButton(page, "Rollback").isDisabled(), true);
  await page.keyboard.press("r");
  await page.keyboard.press("u");
  await page.getByTestId("upgrade-dialog").waitFor();
  assert.equal(await page.getByTestId("rollback-dialog").count(), 0);
  await page.keyboard.press("Escape");
  await openRelease(page, "api", "History");
  const only = page.locator("[data-testid=child-list] [role=row][data-row]");
  await only.first().waitFor();
  assert.equal(await only.count(), 1);
  await only.first().click({ button: "right" });
  assert.equal(await page.getByTestId("context-menu").getByRole("menuitem", { name: /Rollback to this revision/ }).isDisabled(), true);
  await page.close();
});

test("a release's page: defaults on request, manifest objects that link, notes as text", async () => {
  const page = await env.browser.context.newPage();
  await openRelease(page, "web");
  const values = page.locator("[data-testid=release-values] .view-lines");
  await values.filter({ hasText: "replicaCount: 2" }).waitFor();
  assert.ok(!(await editorText(values)).includes("stable"));
  await page.getByLabel("Include default values").check();
  await values.filter({ hasText: "stable" }).waitFor();
  assert.match(await editorText(values), /replicaCount: 2/);
  await screenshotThemes(page, SHOTS, "helm-overview-defaults");

  await page.getByRole("tab", { name: "Resources" }).click();
  const resources = page.getByTestId("release-resources");
  await resources.locator("tr[data-kind=Deployment]").waitFor();
  assert.deepEqual(await resources.locator("tbody tr").evaluateAll((rows) => rows.map((r) => r.innerText.split("\t").map((s) => s.trim()))), [
    ["web", "default", "Service"],
    ["web", "default", "Deployment"],
  ]);
  await screenshotThemes(page, SHOTS, "helm-resources");

  await page.getByRole("tab", { name: "Notes" }).click();
  const notes = page.getByTestId("release-notes").locator("pre");
  assert.equal(await notes.textContent(), "Visit <b>http://web.local</b>\n  to see it.");
  assert.equal(await notes.locator("b").count(), 0);

  await page.getByRole("tab", { name: "History" }).click();
  await page.locator("[data-testid=child-list] [role=row][data-row]").nth(2).waitFor();
  assert.deepEqual(await page.locator("[data-testid=child-list] [role=cell][data-column=revision]").allTextContents(), ["3", "2", "1"]);
  // A clicked revision's entry answers R inside the table, preset in the dialog.
  await page.locator("[data-testid=child-list] [role=row][data-row]").nth(2).click();
  await page.keyboard.press("r");
  await page.getByTestId("rollback-dialog").locator('label[data-revision="1"] input:checked').waitFor();
  await page.keyboard.press("Escape");
  await page.getByTestId("rollback-dialog").waitFor({ state: "detached" });
  await screenshotThemes(page, SHOTS, "helm-history");

  await page.getByRole("tab", { name: "Resources" }).click();
  await page.getByTestId("release-resources").locator("tr[data-kind=Deployment] a").click();
  // The manifest's objects are not in the fake: the Deployment's own page says so.
  await page.getByTestId("object-not-found").getByText("Deployment web not found in default namespace.").waitFor();
  await page.close();
});

test("an upgrade lists both repositories, sends the chosen version and values, and can be cancelled", async () => {
  await env.helm.script({ search: { stdout: JSON.stringify(SEARCH) }, upgrade: { delayMs: 1500 } });
  const page = await env.browser.context.newPage();
  await openRelease(page, "web");
  await actionButton(page, "Upgrade").click();
  const dialog = page.getByTestId("upgrade-dialog");
  await dialog.getByTestId("versions-note").filter({ hasText: "2 newer versions available." }).waitFor();
  const select = dialog.getByLabel("Version");
  assert.deepEqual(await select.locator("option:not([disabled])").allTextContents(), ["1.4.0 · Latest", "1.3.0", "1.2.0 · Current", "2.0.0 · Latest"]);
  assert.deepEqual(await select.locator("optgroup").evaluateAll((g) => g.map((x) => x.label)), ["repo-a/nginx", "repo-b/nginx"]);
  assert.equal(await select.locator("option:checked").textContent(), "1.2.0 · Current");
  await select.selectOption({ label: "1.3.0" });
  assert.equal(await dialog.getByTestId("version-from").textContent(), "from repo-a/nginx");
  await page.locator("[data-testid=upgrade-values] .view-lines").filter({ hasText: "replicaCount: 2" }).waitFor();
  await screenshotThemes(page, SHOTS, "helm-upgrade-repository");
  await page.locator("[data-testid=upgrade-values] .view-lines").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("extra: true");
  await page.keyboard.press("Control+Enter");

  await notice(page, "Upgrading web").waitFor();
  assert.equal(await page.getByTestId("helm-progress").getByTestId("notification-description").textContent(), "1.2.0 → 1.3.0");
  await screenshotThemes(page, SHOTS, "helm-upgrade-progress");
  await notice(page, "Upgraded web").waitFor();
  const [run] = await waitForRun("upgrade");
  assert.deepEqual(run.argv.slice(0, 5), ["upgrade", "web", "repo-a/nginx", "--version", "1.3.0"]);
  assert.equal(run.file.bytes, "replicaCount: 2\nextra: true");

  // A slow upgrade that the user cancels: helm gets SIGTERM and ends.
  await env.helm.script({ search: { stdout: JSON.stringify(SEARCH) }, upgrade: { delayMs: 60000 } });
  await actionButton(page, "Upgrade").click();
  await dialog.getByTestId("versions-note").filter({ hasText: "newer" }).waitFor();
  await page.getByRole("button", { name: "Confirm" }).click();
  const progress = page.getByTestId("helm-progress");
  await waitForRun("upgrade", 2);
  await progress.getByRole("button", { name: "Cancel" }).waitFor();
  // The answer may replace the notice at once: the button is read as the click leaves it.
  const pressed = await progress.getByRole("button", { name: "Cancel" }).evaluate((b) => {
    b.click();
    return { text: b.textContent, disabled: b.disabled };
  });
  assert.deepEqual(pressed, { text: "Cancelling...", disabled: true });
  await notice(page, "Upgrade of web cancelled").waitFor();
  const [upgradeCall] = (await calls(page, "upgrade_helm_release")).slice(-1);
  const cancels = await calls(page, "cancel_operation");
  assert.equal(cancels.length, 1);
  assert.equal(cancels[0].args.id, upgradeCall.args.id);
  await page.close();
});

test("a failed or empty chart listing opens in Manual with its reason, and a chart starting with '-' cannot be sent", async () => {
  await env.helm.script({ search: { stderr: "Error: no repositories configured\n", exit: 1 } });
  const page = await env.browser.context.newPage();
  await openRelease(page, "api");
  await actionButton(page, "Upgrade").click();
  const dialog = page.getByTestId("upgrade-dialog");
  await dialog.getByTestId("versions-note").filter({ hasText: "Couldn't list the versions of redis: helm error: Error: no repositories configured" }).waitFor();
  await page.keyboard.press("Escape");

  await env.helm.script({ search: { stdout: "[]" } });
  await actionButton(page, "Upgrade").click();
  await dialog
    .getByTestId("versions-note")
    .filter({ hasText: "redis isn't in any of your Helm repositories. Charts from OCI registries can't be listed, upgrade them manually instead." })
    .waitFor();
  assert.equal(await dialog.getByRole("radio", { name: "Manual" }).isChecked(), true);
  const confirm = page.getByRole("button", { name: "Confirm" });
  assert.equal(await confirm.isDisabled(), true);
  await dialog.getByLabel("Chart", { exact: true }).fill("oci://registry.example.com/charts/redis");
  await dialog.getByLabel("Chart version").fill("18.1.0");
  assert.equal(await confirm.isDisabled(), false);
  await screenshotThemes(page, SHOTS, "helm-upgrade-manual");
  await dialog.getByLabel("Chart", { exact: true }).fill("-x");
  assert.equal(await confirm.isDisabled(), true);
  await page.getByTestId("upgrade-hint").waitFor();
  await page.keyboard.press("Escape");
  await page.close();
});

test("a rollback shows equal values as a sentence, others as a diff, sends the chosen revision and warns of a failed one", async () => {
  const page = await env.browser.context.newPage();
  await openRelease(page, "web");
  await actionButton(page, "Rollback").click();
  const dialog = page.getByTestId("rollback-dialog");
  await dialog.getByTestId("same-values").filter({ hasText: "Revisions 3 and 2 were deployed with the same values." }).waitFor();
  assert.equal(await page.getByTestId("rollback-footer").textContent(), "Revision 3 → 2 · nginx-1.2.0 → nginx-1.1.0");
  await dialog.locator("input[type=radio]:checked").focus();
  await page.keyboard.press("ArrowDown");
  await page.getByTestId("rollback-diff").waitFor();
  await page.keyboard.press("ArrowDown");
  assert.equal(await dialog.locator('label[data-revision="1"] input').isChecked(), true);
  await page.locator("[data-testid=rollback-diff] .modified .view-lines").filter({ hasText: "replicaCount: 3" }).waitFor();
  await screenshotThemes(page, SHOTS, "helm-rollback-diff");
  await page.keyboard.press("ArrowUp");
  await dialog.getByTestId("same-values").waitFor();
  await page.keyboard.press("Control+Enter");
  await notice(page, "Rolled back web").waitFor();
  const [call] = await calls(page, "rollback_helm_release");
  assert.deepEqual(call.args, { context: "fake-token", namespace: "default", name: "web", revision: 2 });

  // A revision that failed, deployed with the chart's defaults.
  await openRelease(page, "cron");
  await actionButton(page, "Rollback").click();
  await page.getByTestId("failed-revision").filter({ hasText: "Revision 1 failed when it was deployed. Rolling back to it may fail again." }).waitFor();
  assert.equal(await page.getByTestId("rollback-footer").textContent(), "Revision 2 → 1");
  await dialog.getByRole("button", { name: "Full" }).click();
  await dialog.getByText("Revision 1 was deployed with the chart's default values.").waitFor();
  await page.keyboard.press("Escape");
  await page.close();
});

test("several uninstalls go out at once, each refusal with its own notice; one refused keeps its dialog", async () => {
  await env.helm.script({ uninstall: { refuse: ["worker", "web"] }, kubectl: true });
  const page = await env.browser.context.newPage();
  await openList(page);
  await row(page, "web").click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Uninstall" }).click();
  await page.getByTestId("uninstall-dialog").getByText("Are you sure you want to uninstall web?").waitFor();
  await page.getByRole("dialog").getByRole("button", { name: "Uninstall" }).click();
  await page.getByTestId("uninstall-error").filter({ hasText: "Release not loaded: web" }).waitFor();
  await page.keyboard.press("Escape");

  await row(page, "api").click();
  await row(page, "worker").click({ modifiers: ["Control"] });
  await row(page, "worker").click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Uninstall" }).click();
  await page.getByText("Are you sure you want to uninstall these 2 Releases?").waitFor();
  await page.getByRole("dialog").getByRole("button", { name: "Uninstall" }).click();
  await notice(page, "Success!").filter({ hasText: "" }).first().waitFor();
  await page.getByText("Releases will be uninstalled in the background.").waitFor();
  await notice(page, "Failed to uninstall worker").waitFor();
  const sent = (await calls(page, "uninstall_helm_release")).map((c) => c.args.name);
  assert.deepEqual(sent.slice(-2).sort(), ["api", "worker"]);
  await row(page, "api").waitFor({ state: "detached" });
  assert.equal(await row(page, "worker").count(), 1);

  await env.helm.script({ kubectl: true });
  await row(page, "cron").click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Uninstall" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Uninstall" }).click();
  await page.getByText("Release cron was uninstalled.").waitFor();
  assert.equal(await page.getByTestId("uninstall-dialog").count(), 0);
  await row(page, "cron").waitFor({ state: "detached" });
  await page.close();
});
