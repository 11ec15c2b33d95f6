// Flux views in the browser: the four lists with their status words, the row
// menus' Force Reconcile and Suspend/Resume (bodies read from the page's calls),
// a refused patch, the Kustomization page's revisions and inventory, and
// repository addresses that are not linked.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";

import { fluxCrds } from "./fixtures/crds/flux.mjs";
import { calls, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const env = useApp({ cluster: true });
const SHOTS = join(import.meta.dirname, "..", "build", "screenshots");
const NS = "flux-system";

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shown = (page) => page.locator("[data-tab]:not([hidden])");
const notice = (page, title) => page.getByTestId("notification-title").filter({ hasText: new RegExp(`^${title.replace(/[!]/g, "\\$&")}$`) });
const menuLabels = (page) => page.getByTestId("context-menu").locator("[role=menuitem] > span.flex-1").allTextContents();
const row = (page, name) =>
  shown(page)
    .locator("[data-testid=resource-table] [role=row][data-row]", { has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) })
    .first();
const cell = (page, name, column) => row(page, name).locator(`[role=cell][data-column=${column}]`);

const meta = (name) => ({ name, namespace: NS, creationTimestamp: ago(7_200_000) });
const condition = (type, status, reason) => ({ type, status, reason, message: `${type} ${reason}`, lastTransitionTime: ago(60_000) });

const SOURCE = "source.toolkit.fluxcd.io/v1";
const gitRepository = (name, url, ready) => ({
  apiVersion: SOURCE,
  kind: "GitRepository",
  metadata: meta(name),
  spec: { url, interval: "1m", ref: { branch: "master" } },
  status: { conditions: [ready], artifact: { revision: "master@sha1:5c2b1a0", lastUpdateTime: ago(300_000) } },
});

// Built anew at each load, so that each age is counted from the load, not from
// the file's start (one test can outlast a minute on a loaded machine).
const objects = () => [
  gitRepository("podinfo", "https://github.com/stefanprodan/podinfo", condition("Ready", "True", "Succeeded")),
  gitRepository("private", "ssh://git@github.com/example/private", condition("Ready", "False", "GitOperationFailed")),
  { apiVersion: SOURCE, kind: "HelmRepository", metadata: meta("podinfo"), spec: { url: "https://stefanprodan.github.io/podinfo", interval: "5m" }, status: { conditions: [condition("Ready", "True", "Succeeded")] } },
  { apiVersion: SOURCE, kind: "HelmRepository", metadata: meta("charts"), spec: { type: "oci", url: "oci://ghcr.io/stefanprodan/charts", interval: "5m" } },
  {
    apiVersion: "helm.toolkit.fluxcd.io/v2",
    kind: "HelmRelease",
    metadata: meta("podinfo"),
    spec: { interval: "10m", chart: { spec: { chart: "podinfo", version: "6.5.*", sourceRef: { kind: "HelmRepository", name: "podinfo" } } }, values: { replicaCount: 2 } },
    status: {
      lastAttemptedRevision: "6.5.4",
      conditions: [condition("Reconciling", "True", "Progressing"), condition("Ready", "False", "InstallFailed")],
      history: [{ version: 1, chartVersion: "6.5.4", appVersion: "6.5.4", status: "failed", lastDeployed: ago(120_000) }],
    },
  },
  {
    apiVersion: "helm.toolkit.fluxcd.io/v2",
    kind: "HelmRelease",
    metadata: meta("web"),
    spec: { interval: "10m", chart: { spec: { chart: "web", sourceRef: { kind: "HelmRepository", name: "charts" } } } },
    status: { conditions: [condition("Ready", "True", "UpgradeSucceeded")], history: [{ version: 2, status: "deployed", lastDeployed: ago(600_000) }] },
  },
  {
    apiVersion: "kustomize.toolkit.fluxcd.io/v1",
    kind: "Kustomization",
    metadata: meta("apps"),
    spec: { interval: "10m", path: "./kustomize", prune: true, sourceRef: { kind: "GitRepository", name: "podinfo" } },
    status: {
      conditions: [condition("Ready", "True", "ReconciliationSucceeded")],
      lastAppliedRevision: "master@sha1:5c2b1a0",
      lastAttemptedRevision: "master@sha1:9f8e7d6",
      inventory: {
        entries: [
          { id: "default_web_apps_Deployment", v: "v1" },
          { id: "_system__controller_rbac.authorization.k8s.io_ClusterRole", v: "v1" },
        ],
      },
      history: [{ digest: "sha256:1", firstReconciled: ago(3_600_000), lastReconciled: ago(60_000), lastReconciledDuration: "1.2s", lastReconciledStatus: "ReconciliationSucceeded", totalReconciliations: 7, metadata: { revision: "master@sha1:5c2b1a0" } }],
    },
  },
];

async function openList(path) {
  const page = await env.browser.open(at(path));
  await page.setViewportSize({ width: 1600, height: 700 });
  return page;
}

test("Flux lists: status words, Force Reconcile and Suspend from the row menu, a refused patch, repository links", async () => {
  await mkdir(SHOTS, { recursive: true });
  await recordCalls(env.browser);
  await load(...fluxCrds);
  await load(...objects());

  const page = await openList("/helm.toolkit.fluxcd.io/v2/HelmRelease");
  await row(page, "podinfo").waitFor();
  assert.equal(await cell(page, "podinfo", "status").innerText(), "InstallFailed");
  assert.equal(await cell(page, "web", "status").innerText(), "Deployed");
  assert.equal(await cell(page, "podinfo", "source").innerText(), "HelmRepository/podinfo");
  assert.equal(await cell(page, "podinfo", "suspended").innerText(), "No");
  await screenshotThemes(page, SHOTS, "flux-helmrelease-list");

  await row(page, "podinfo").click({ button: "right" });
  assert.deepEqual((await menuLabels(page)).slice(0, 2), ["Force Reconcile", "Suspend"]);
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Force Reconcile" }).click();
  await notice(page, "Reconciliation Requested").waitFor();
  await page.getByText("HelmRelease flux-system/podinfo reconciliation should start shortly.").waitFor();
  const [reconcile] = await calls(page, "patch_resource");
  assert.equal(reconcile.args.strategy, "merge");
  const requestedAt = JSON.parse(reconcile.args.body).metadata.annotations["reconcile.fluxcd.io/requestedAt"];
  assert.ok(Math.abs(Date.parse(requestedAt) - Date.now()) < 60_000, requestedAt);

  await row(page, "podinfo").click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Suspend" }).click();
  await notice(page, "Success!").waitFor();
  const suspend = (await calls(page, "patch_resource"))[1];
  assert.deepEqual(JSON.parse(suspend.args.body), { spec: { suspend: true } });
  await page.waitForFunction(() => document.querySelector("[role=cell][data-column=suspended]") !== null);
  await cell(page, "podinfo", "suspended").getByText("Yes").waitFor();
  assert.match(await row(page, "podinfo").getAttribute("class"), /text-muted/);
  assert.doesNotMatch(await row(page, "web").getAttribute("class"), /text-muted/);
  await row(page, "podinfo").click({ button: "right" });
  assert.deepEqual((await menuLabels(page)).slice(0, 2), ["Force Reconcile", "Resume"]);
  await page.keyboard.press("Escape");

  // A refused patch shows the window's error notice and no success.
  await page.getByTestId("notification-title").first().waitFor();
  await page.evaluate(() => document.querySelectorAll("[role=status]").forEach((n) => n.remove()));
  await control("POST", "/_fake/faults", { path: `/apis/helm.toolkit.fluxcd.io/v2/namespaces/${NS}/helmreleases/web`, method: "PATCH", status: 403, message: "suspending web is forbidden" });
  try {
    await row(page, "web").click({ button: "right" });
    await page.getByTestId("context-menu").getByRole("menuitem", { name: "Suspend" }).click();
    await page.locator("[role=status][data-kind=error]", { hasText: "suspending web is forbidden" }).waitFor();
    assert.equal(await notice(page, "Success!").count(), 0);
  } finally {
    await control("DELETE", "/_fake/faults");
  }
  await page.close();

  const git = await openList("/source.toolkit.fluxcd.io/v1/GitRepository");
  await row(git, "private").waitFor();
  assert.equal(await cell(git, "podinfo", "status").innerText(), "Succeeded");
  assert.equal(await cell(git, "private", "status").innerText(), "GitOperationFailed");
  assert.equal(await cell(git, "podinfo", "url").locator("a").getAttribute("href"), "https://github.com/stefanprodan/podinfo");
  assert.equal(await cell(git, "private", "url").locator("a").count(), 0);
  assert.equal(await cell(git, "private", "url").innerText(), "ssh://git@github.com/example/private");
  assert.equal(await cell(git, "podinfo", "ref").innerText(), "master");
  await screenshotThemes(git, SHOTS, "flux-gitrepository-list");
  await git.close();

  const helm = await openList("/source.toolkit.fluxcd.io/v1/HelmRepository");
  await row(helm, "charts").waitFor();
  assert.equal(await cell(helm, "charts", "status").innerText(), "Succeeded");
  assert.equal(await cell(helm, "charts", "url").locator("a").count(), 0);
  await screenshotThemes(helm, SHOTS, "flux-helmrepository-list");
  await helm.close();

  const ks = await openList("/kustomize.toolkit.fluxcd.io/v1/Kustomization");
  await row(ks, "apps").waitFor();
  assert.equal(await cell(ks, "apps", "status").innerText(), "Ready");
  assert.equal(await cell(ks, "apps", "source").innerText(), "GitRepository/podinfo");
  await screenshotThemes(ks, SHOTS, "flux-kustomization-list");
  await ks.close();
});

test("Kustomization and HelmRelease pages: revisions, inventory with the prune note, history, the action bar", async () => {
  await load(...fluxCrds);
  await load(...objects());
  const page = await openList(`/kustomize.toolkit.fluxcd.io/v1/Kustomization/fake-token/${NS}/apps`);
  const overview = shown(page).getByTestId("overview");
  await overview.getByTestId("inventory").waitFor();
  assert.deepEqual(await overview.getByTestId("revisions").locator("div").allTextContents(), ["master@sha1:5c2b1a0 (Applied)", "master@sha1:9f8e7d6 (Attempted)"]);
  await overview.getByText("Prune is Enabled").waitFor();
  const entries = overview.getByTestId("inventory-entry");
  assert.deepEqual(await entries.locator("td:first-child").allTextContents(), ["default/web", "system:controller"]);
  assert.deepEqual(await entries.locator("td:nth-child(2)").allTextContents(), ["Deployment", "ClusterRole"]);
  assert.match(await entries.first().locator("a").getAttribute("href"), /apps\/v1\/Deployment\/fake-token\/default\/web/);
  assert.match(decodeURIComponent(await entries.nth(1).locator("a").getAttribute("href")), /rbac\.authorization\.k8s\.io\/v1\/ClusterRole\/fake-token\/system:controller/);
  assert.equal(await overview.locator("[data-field=Source] a").innerText(), "GitRepository/podinfo");
  const bar = page.getByTestId("action-bar");
  await bar.getByRole("button", { name: "Force Reconcile" }).waitFor();
  await bar.getByRole("button", { name: "Delete" }).waitFor();
  assert.equal(await bar.getByTestId("suspend-toggle").getAttribute("title"), "Suspend");
  await screenshotThemes(page, SHOTS, "flux-kustomization-page");

  await shown(page).getByRole("tab", { name: "History" }).click();
  const history = shown(page).getByTestId("history-entry");
  await history.first().waitFor();
  const cells = await history.first().locator("td").allTextContents();
  assert.equal(cells[0], "master@sha1:5c2b1a0");
  assert.match(cells[1], /^ReconciliationSucceeded 1m ago$/);
  assert.deepEqual(cells.slice(3), ["1.2s", "7"]);

  // The toggle sends the opposite of what the object holds, then offers the other way.
  await bar.getByTestId("suspend-toggle").click();
  await page.getByText("Kustomization flux-system/apps has been suspended.").waitFor();
  await page.waitForFunction(() => document.querySelector("[data-testid=suspend-toggle]")?.getAttribute("title") === "Resume");
  await page.close();

  const release = await openList(`/helm.toolkit.fluxcd.io/v2/HelmRelease/fake-token/${NS}/podinfo`);
  const fields = shown(release).getByTestId("overview");
  await fields.locator("[data-field=Source]").getByText("Chart:").waitFor();
  assert.match(await fields.locator("[data-field=Source]").innerText(), /HelmRepository\/podinfo\s+Chart: podinfo\s+Version: 6\.5\.\*/);
  assert.equal(await fields.locator("[data-field=Status] [data-status-color]").innerText(), "InstallFailed");
  await shown(release).getByRole("tab", { name: "History" }).click();
  await shown(release).getByTestId("history-entry").first().waitFor();
  assert.deepEqual((await shown(release).getByTestId("history-entry").first().locator("td").allTextContents()).slice(0, 3), ["1", "6.5.4", "6.5.4"]);
  await release.close();

  const git = await openList(`/source.toolkit.fluxcd.io/v1/GitRepository/fake-token/${NS}/private`);
  const url = shown(git).getByTestId("overview").locator("[data-field='Repository URL']");
  await url.getByText("Branch:").waitFor();
  assert.equal(await url.locator("a").count(), 0);
  await git.close();
});
