// Application views in the browser against the fake: sync and health in
// their colours, the Sync dialog's one patch, the page's links (and the
// addresses that stay text), live workload cards and the deployment history.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, openRecorded, screenshotThemes, useApp } from "./harness.mjs";
import { argoCdCrds } from "./fixtures/crds/argocd.mjs";
import { argoRolloutsCrds } from "./fixtures/crds/argo-rollouts.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SHOTS = resolve(HERE, "..", "build", "screenshots");
const env = useApp({ cluster: true });

const V = "argoproj.io/v1alpha1";
const control = (method, path, body) => env.cluster.control(method, path, body);
let definitions;
const load = async (...objects) => {
  await (definitions ??= control("POST", "/_fake/objects", [...argoCdCrds, ...argoRolloutsCrds]));
  return control("POST", "/_fake/objects", objects);
};
const journal = async (filter) => (await control("GET", "/_fake/journal")).filter(filter);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const rows = (page) => page.locator("[role=row][data-row]");
const rowNamed = (page, name) => rows(page).filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
const cell = (page, name, column) => rowNamed(page, name).locator(`[role=cell][data-column=${column}]`);
const dialog = (page) => page.locator("[role=dialog]");
const notice = (page, title) => page.getByTestId("notification-title").filter({ hasText: new RegExp(`^${title}$`) });
const hoursAgo = (h) => new Date(Date.now() - h * 3_600_000).toISOString().replace(/\.\d+Z$/, "Z");

before(() => mkdir(SHOTS, { recursive: true }));

const open = (path) => openRecorded(env.browser, at(path));

const ns = "argocd";
const app = (name, spec, status) => ({ apiVersion: V, kind: "Application", metadata: { namespace: ns, name }, spec, status });
const guestbook = app(
  "guestbook",
  {
    project: "shop",
    sources: [
      { repoURL: "https://github.com/argoproj/argocd-example-apps.git/", targetRevision: "main", path: "guestbook", directory: { recurse: true } },
      { repoURL: "file:///srv/git/guestbook", targetRevision: "main" },
      { repoURL: "git@github.com:argoproj/argocd-example-apps.git", targetRevision: "main" },
    ],
    destination: { server: "https://kubernetes.default.svc", namespace: "web" },
    info: [
      { name: "Runbook", value: "javascript:alert(document.domain)" },
      { name: "Dashboard", value: "https://grafana.example.com/d/guestbook" },
    ],
  },
  {
    sync: { status: "OutOfSync", revision: "4c2a9f1e0b7d" },
    health: { status: "Progressing", lastTransitionTime: hoursAgo(1) },
    summary: { externalURLs: ["https://guestbook.example.com/"] },
    resources: [
      { group: "apps", version: "v1", kind: "Deployment", namespace: "web", name: "guestbook-ui", status: "OutOfSync" },
      { group: "apps", version: "v1", kind: "Deployment", namespace: "web", name: "guestbook-api", status: "Synced" },
      { group: "argoproj.io", version: "v1alpha1", kind: "Rollout", namespace: "web", name: "guestbook-canary", status: "Synced" },
      { version: "v1", kind: "Service", namespace: "web", name: "guestbook-ui", status: "Synced" },
    ],
    history: [
      { id: 1, revision: "1111111aaaaaaa", source: { repoURL: "https://github.com/argoproj/argocd-example-apps.git", path: "guestbook" }, deployStartedAt: hoursAgo(5), deployedAt: hoursAgo(5) },
      { id: 2, revision: "2222222bbbbbbb", source: { repoURL: "https://github.com/argoproj/argocd-example-apps.git", path: "guestbook" }, deployStartedAt: hoursAgo(3), deployedAt: hoursAgo(3) },
    ],
  },
);
const helmApp = app(
  "helm-guestbook",
  { source: { repoURL: "https://gitlab.example.com/apps/charts.git", chart: "guestbook", targetRevision: "1.2.0" }, destination: { name: "in-cluster", namespace: "helm" }, syncPolicy: { automated: { prune: true, selfHeal: true } } },
  { sync: { status: "Synced" }, health: { status: "Healthy" } },
);

test("applications: sync and health words in their colours, the row menu's Sync sends one merge patch with or without prune", async () => {
  await load({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }, guestbook, helmApp);
  const list = await open(`/${V}/Application?namespaces=${ns}`);
  await rowNamed(list, "helm-guestbook").waitFor();
  for (const [name, column, word, token] of [
    ["guestbook", "syncStatus", "OutOfSync", "warning"],
    ["guestbook", "healthStatus", "Progressing", "warning"],
    ["helm-guestbook", "syncStatus", "Synced", "success"],
    ["helm-guestbook", "healthStatus", "Healthy", "success"],
  ]) {
    const status = cell(list, name, column).locator("[data-status-color]");
    assert.equal(await status.innerText(), word);
    assert.equal(await status.getAttribute("data-status-color"), token);
  }
  assert.equal(await cell(list, "guestbook", "repoURL").innerText(), "https://github.com/argoproj/argocd-example-apps.git/");
  assert.equal(await cell(list, "helm-guestbook", "server").innerText(), "in-cluster");
  assert.deepEqual(await Promise.all(["autoSync", "prune", "selfHeal"].map((c) => cell(list, "helm-guestbook", c).innerText())), ["Yes", "Yes", "Yes"]);
  assert.equal(await cell(list, "guestbook", "autoSync").innerText(), "No");
  await shoot(list, "ext-application-list");

  const sync = async (name, prune) => {
    const notices = await notice(list, "Sync Requested").count();
    await rowNamed(list, name).click({ button: "right" });
    const labels = await list.getByTestId("context-menu").locator("[role=menuitem] > span.flex-1").allTextContents();
    assert.equal(labels[0], "Sync");
    await list.getByTestId("context-menu").getByRole("menuitem", { name: /^Sync/ }).click();
    await dialog(list).getByText("Sync this application to the target revision of its source.").waitFor();
    const box = dialog(list).getByRole("checkbox", { name: /Prune/ });
    assert.equal(await box.isChecked(), false);
    if (prune) await box.check();
    await list.keyboard.press("Control+Enter");
    await notice(list, "Sync Requested").nth(notices).waitFor();
    await dialog(list).waitFor({ state: "detached" });
    const patches = await journal((e) => e.method === "PATCH" && e.path === `/apis/argoproj.io/v1alpha1/namespaces/${ns}/applications/${name}`);
    assert.equal(patches.length, 1);
    assert.match(patches[0].contentType, /merge-patch/);
    return patches[0].body;
  };
  assert.equal(await sync("guestbook", true), JSON.stringify({ operation: { initiatedBy: { username: "Tessaryn" }, sync: { prune: true } } }));
  assert.equal(await sync("helm-guestbook", false), JSON.stringify({ operation: { initiatedBy: { username: "Tessaryn" }, sync: {} } }));
  await list.close();
});

test("application page: revision and outside links, unsafe addresses as text, workload cards from one watcher per kind, newest history first", async () => {
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "web" } },
    guestbook,
    ...["guestbook-ui", "guestbook-api"].map((name, i) => ({
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace: "web", name },
      spec: { replicas: 2, selector: { matchLabels: { app: name } }, template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "web", image: "nginx" }] } } },
      status: { replicas: 2, readyReplicas: 2 - i, updatedReplicas: 2, availableReplicas: 2 - i },
    })),
    { apiVersion: V, kind: "Rollout", metadata: { namespace: "web", name: "guestbook-canary" }, spec: { replicas: 1 }, status: { phase: "Paused" } },
  );
  const page = await open(`/${V}/Application/fake-token/${ns}/guestbook`);
  await page.getByTestId("overview").waitFor();
  const target = page.getByTestId("source").first().getByRole("link", { name: "main" });
  assert.equal(await target.getAttribute("href"), "https://github.com/argoproj/argocd-example-apps/tree/main");
  // Only http(s) addresses are links: the javascript: entry, the file: and the ssh sources are text.
  assert.equal(await page.locator("[data-field=Runbook] a").count(), 0);
  assert.equal(await page.locator("[data-field=Runbook]").getByText("javascript:alert(document.domain)").count(), 1);
  assert.equal(await page.locator("[data-field=Dashboard] a").getAttribute("href"), "https://grafana.example.com/d/guestbook");
  const sources = page.getByTestId("source");
  assert.equal(await sources.count(), 3);
  assert.equal(await sources.nth(1).locator("a").count(), 0);
  assert.equal(await sources.nth(2).locator("a").count(), 0);
  assert.equal(await sources.nth(2).getByText("git@github.com:argoproj/argocd-example-apps.git").count(), 1);
  assert.equal(await page.getByTestId("external-links").locator("a").getAttribute("href"), "https://guestbook.example.com/");
  assert.match(await page.locator("[data-field=Health]").innerText(), /Progressing 1h ago[\s\S]*4 resources/);
  assert.match(await page.getByTestId("automation").innerText(), /^Auto-sync: No$/);

  const cards = page.getByTestId("workload-card");
  await cards.filter({ hasText: "guestbook-canary" }).getByText("Paused").waitFor();
  await cards.filter({ hasText: "guestbook-ui" }).getByText("Running").waitFor();
  await cards.filter({ hasText: "guestbook-api" }).getByText("Scaling").waitFor();
  assert.equal(await cards.count(), 3);
  const watchers = (await calls(page, "start_watcher")).filter((c) => ["Deployment", "Rollout"].includes(c.args.kind));
  assert.deepEqual(watchers.map((c) => c.args.kind).sort(), ["Deployment", "Rollout"]);
  await cards.first().scrollIntoViewIfNeeded();
  await shoot(page, "ext-application-page");

  await page.getByRole("tab", { name: "History" }).click();
  const history = page.getByTestId("app-history");
  await history.waitFor();
  assert.deepEqual(await history.locator("tbody tr td:first-child").allInnerTexts(), ["2", "1"]);
  assert.equal(await history.locator("tbody tr").first().getByRole("link", { name: "2222222" }).getAttribute("href"), "https://github.com/argoproj/argocd-example-apps/tree/2222222bbbbbbb");

  await page.getByRole("tab", { name: "Resources" }).click();
  const resources = page.getByTestId("app-resources");
  await resources.waitFor();
  assert.equal(await resources.locator("tbody tr").count(), 4);
  assert.equal(await resources.getByRole("link", { name: "guestbook-canary" }).getAttribute("href"), `/${V}/Rollout/fake-token/web/guestbook-canary`);

  // A refused sync leaves the dialog open with "Sync" usable again; the failure is the window's notice.
  const path = `/apis/${V}/namespaces/${ns}/applications/guestbook`;
  await control("POST", "/_fake/faults", { path, method: "PATCH", user: "token", status: 403, message: "sync is not allowed" });
  try {
    await page.getByRole("button", { name: "Sync" }).click();
    const confirm = dialog(page).getByRole("button", { name: "Sync" });
    await confirm.click();
    await page.getByText("sync is not allowed").first().waitFor();
    assert.equal(await confirm.isEnabled(), true);
    assert.equal(await notice(page, "Sync Requested").count(), 0);
  } finally {
    await control("DELETE", "/_fake/faults");
  }
  await page.close();
});
