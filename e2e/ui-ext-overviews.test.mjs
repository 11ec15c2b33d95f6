// The cluster and workloads overviews against the fake: status cards and
// their filtered links, cards of kinds a cluster knows, a failing card,
// usage per context and above a threshold, warnings, restarts and usage
// outliers, extension kinds' status colours, an unreachable context's panels
// and list, and both themes.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { calls, computedColor, invoke, recordCalls, screenshotThemes, statusTokenColor, useApp } from "./harness.mjs";
import { argoRolloutsCrds } from "./fixtures/crds/argo-rollouts.mjs";
import { certManagerCrds } from "./fixtures/crds/cert-manager.mjs";
import { crd } from "./fixtures/crds/crd.mjs";

// "closed" names a server on a port nothing listens on.
const env = useApp({ cluster: true, contexts: [{ name: "closed", server: "https://127.0.0.1:1" }] });
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");
const MINUTE = 60_000;
const meta = (name, namespace, extra = {}) => ({ name, ...(namespace ? { namespace } : {}), creationTimestamp: ago(3_600_000), ...extra });
const at = (path, namespaces = "", contexts = "fake-token") => `${env.app.origin}/explore/${encodeURIComponent(contexts)}?path=${encodeURIComponent(path)}${namespaces ? `&namespaces=${namespaces}` : ""}#key=${env.app.key}`;
const shown = (page) => page.locator("[data-tab]:not([hidden])");
const card = (page, kind) => shown(page).locator(`[data-testid=status-card][data-kind=${kind}]`);
const lines = async (locator) => (await locator.allTextContents()).map((t) => t.trim());

async function open(path, namespaces, contexts) {
  const page = await env.browser.open(at(path, namespaces, contexts));
  await page.setViewportSize({ width: 1500, height: 1000 });
  return page;
}

// The first automatic refresh may come before the watchers connect; the button refreshes at once.
// Pressed before its list has connected, it asks nothing and says so: it is pressed again.
async function refreshMetrics(page) {
  const done = page.getByText("Metrics were refreshed successfully.").last();
  const until = Date.now() + 60_000;
  for (;;) {
    await shown(page).getByRole("button", { name: "Refresh Metrics" }).click();
    try {
      await done.waitFor({ timeout: 5000 });
      return;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
  }
}

async function stored(page, key, want) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  let value = null;
  for (let tries = 0; value !== want && tries < 300; tries++) [value] = await invoke(page, "plugin:store|get", { rid, key });
  return value;
}

const node = (name, ready, cpu = "4", memory = "8Gi") => ({
  apiVersion: "v1",
  kind: "Node",
  metadata: meta(name),
  status: { conditions: [{ type: "Ready", status: ready ? "True" : "False" }], allocatable: { cpu, memory, pods: "110" }, capacity: { cpu, memory, pods: "110" } },
});
const namespace = (name) => ({ apiVersion: "v1", kind: "Namespace", metadata: meta(name), status: { phase: "Active" } });
const running = (name, more = {}) => ({ name, ready: true, started: true, restartCount: 0, state: { running: { startedAt: ago(30 * MINUTE) } }, ...more });
const pod = (name, ns, statuses, { phase = "Running", requests = { cpu: "100m", memory: "64Mi" }, nodeName = "n1" } = {}) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: meta(name, ns),
  spec: { nodeName, containers: [{ name: "app", image: "nginx", resources: { requests } }] },
  status: { phase, containerStatuses: statuses },
});
const sample = { timestamp: ago(0), window: "30s" };
const nodeMetrics = (name, cpu, memory) => ({ apiVersion: "metrics.k8s.io/v1beta1", kind: "NodeMetrics", metadata: meta(name), ...sample, usage: { cpu, memory } });
const podMetrics = (name, ns, cpu, memory) => ({ apiVersion: "metrics.k8s.io/v1beta1", kind: "PodMetrics", metadata: meta(name, ns), ...sample, containers: [{ name: "app", usage: { cpu, memory } }] });
const warning = (name, reason, count, kind, lastSeen) => ({
  apiVersion: "events.k8s.io/v1",
  kind: "Event",
  metadata: meta(name, "shop"),
  type: "Warning",
  reason,
  note: `${reason} happened`,
  eventTime: lastSeen,
  deprecatedCount: count,
  deprecatedLastTimestamp: lastSeen,
  regarding: { apiVersion: "v1", kind, name: kind === "Node" ? "n1" : "web-1", ...(kind === "Node" ? {} : { namespace: "shop" }) },
});

async function loadCluster() {
  await control("DELETE", "/_fake/objects");
  await load(node("n1", true), node("n2", true), node("n3", false), namespace("shop"), namespace("ops"));
}

test("/cluster: node statuses in their colours, the quoted filter of a status with a blank, cards of known kinds only, a card that keeps failing", async () => {
  await loadCluster();
  // Some custom kind, so that the sidebar offers to read the definitions again.
  await load(crd({ group: "example.com", kind: "Widget", plural: "widgets", versions: ["v1"] }));
  await recordCalls(env.browser);
  const page = await open("/cluster");
  const nodes = card(page, "Node");
  await nodes.getByText("1 Not Ready").waitFor();
  assert.deepEqual(await lines(nodes.getByTestId("card-status")), ["2 Ready", "1 Not Ready"]);
  assert.deepEqual(await nodes.getByTestId("card-status").evaluateAll((els) => els.map((e) => e.dataset.color)), ["success", "error"]);
  await card(page, "Namespace").getByText("2 Active").waitFor();
  assert.equal(await page.title(), "Cluster Overview — fake-token");
  for (const kind of ["Application", "Certificate", "NodeClaim", "NodePool"]) assert.equal(await card(page, kind).count(), 0, kind);
  // No volume attachments: its card goes once loaded.
  await page.waitForFunction(() => !document.querySelector("[data-testid=status-card][data-kind=VolumeAttachment]"));

  await load(...certManagerCrds, { apiVersion: "cert-manager.io/v1", kind: "Certificate", metadata: meta("site", "shop"), spec: { secretName: "site-tls" } });
  await page.getByRole("button", { name: "Refresh CRDs" }).click();
  await card(page, "Certificate").waitFor({ timeout: 15_000 });
  // An extension kind's card colours its statuses as its list does.
  const certificate = card(page, "Certificate").getByTestId("card-status");
  await certificate.first().waitFor({ timeout: 15_000 });
  assert.deepEqual(await certificate.evaluateAll((els) => els.map((e) => e.dataset.color)), ["error"]);
  assert.equal(await computedColor(certificate.locator("a")), await statusTokenColor(page, "error"));
  assert.equal(await card(page, "Certificate").getByTestId("card-bar").locator("[data-color=error]").count(), 1);

  await nodes.getByText("1 Not Ready").click();
  const nodeRows = shown(page).locator("[data-testid=resource-table] [role=row]:has([role=cell])");
  await shown(page).locator("[role=cell][data-column=name]", { hasText: "n3" }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll("[data-tab]:not([hidden]) [data-testid=resource-table] [role=row]:has([role=cell])").length === 1);
  assert.equal(await nodeRows.count(), 1);
  assert.equal(await shown(page).getByTestId("filter-box").inputValue(), '"status=Not Ready"');
  await page.close();

  // Persistent volumes answer late and then fail: the card shows after 3 s with its spinner, then the warning icon.
  await control("POST", "/_fake/faults", { path: "/api/v1/persistentvolumes*", status: 503, delay_ms: 4000, message: "volumes are away" });
  try {
    const failing = await open("/cluster");
    const volumes = card(failing, "PersistentVolume");
    // Timed by the page's own clock from its start, which a loaded machine
    // cannot shorten: the card came no sooner than 3 s after the page did.
    const shownAt = await failing.waitForFunction(
      () => document.querySelector("[data-tab]:not([hidden]) [data-testid=status-card][data-kind=PersistentVolume] [data-testid=card-loading]") && performance.now(),
      null,
      { timeout: 6000 },
    );
    assert.ok((await shownAt.jsonValue()) >= 2500, "the loading card waited for 3 s");
    await volumes.getByTestId("card-failed").waitFor({ timeout: 15_000 });
    await volumes.getByTestId("card-failed").hover();
    const details = failing.getByTestId("connection-details").last();
    await details.waitFor();
    await screenshotThemes(failing, SCREENSHOTS, "cluster-overview-failed-card");
    const before = (await calls(failing, "start_watcher")).length;
    await details.getByRole("button", { name: "Reconnect..." }).click();
    await failing.waitForFunction(() => true);
    let forget = [];
    for (let i = 0; i < 200 && forget.length === 0; i++) forget = await calls(failing, "forget_clients");
    assert.deepEqual(forget[0].args, { contexts: ["fake-token"] });
    let after = [];
    for (let i = 0; i < 200; i++) {
      after = (await calls(failing, "start_watcher")).slice(before);
      if (after.length > 0) break;
    }
    assert.ok(after.length > 0, "the watcher started again");
    assert.ok(after[0].id > forget[0].id, "after the clients were forgotten");
    await failing.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }
});

test("/cluster usage: the threshold selector, its stored value, the pod count against the limit, the terminal of a context", async () => {
  await loadCluster();
  await load(pod("web-1", "shop", [running("app")]), pod("done", "shop", [], { phase: "Succeeded" }));
  await load(nodeMetrics("n1", "400m", "6Gi"), nodeMetrics("n2", "100m", "1Gi"));
  await recordCalls(env.browser);
  let page = await open("/cluster");
  const high = shown(page).getByTestId("high-usage");
  await high.getByText("No nodes with CPU or Memory usage higher than 95%.").waitFor({ timeout: 15_000 });
  const usage = shown(page).locator("[data-testid=context-usage][data-context=fake-token]");
  await usage.getByTestId("usage-pods").getByText("1 / 330").waitFor({ timeout: 15_000 });
  // The first automatic refresh brings the nodes' usage.
  await usage.getByTestId("usage-memory").first().filter({ hasText: "7Gi / 24Gi" }).waitFor({ timeout: 15_000 });
  await high.getByLabel("Threshold").selectOption("70");
  await high.locator("[data-testid=high-usage-row][data-node=n1]").waitFor({ timeout: 5000 });
  assert.deepEqual(await high.getByTestId("high-usage-row").evaluateAll((rows) => rows.map((r) => r.dataset.node)), ["n1"]);
  assert.equal(await stored(page, "cluster.overview.threshold", "70"), "70");
  await usage.getByRole("button", { name: "Open in Terminal" }).click();
  let terminal = [];
  for (let i = 0; i < 200 && terminal.length === 0; i++) terminal = await calls(page, "start_terminal");
  assert.deepEqual(terminal[0].args, { contexts: ["fake-token"] });
  await page.close();

  page = await open("/cluster");
  await shown(page).getByTestId("context-usage").waitFor({ timeout: 15_000 });
  await refreshMetrics(page);
  await shown(page).locator("[data-testid=high-usage-row][data-node=n1]").waitFor({ timeout: 15_000 });
  assert.equal(await shown(page).getByLabel("Threshold").inputValue(), "70");
  await page.close();
});

test("/workload in one namespace: cards, warnings summed per reason, the last hour's restarts, containers below their requests", async () => {
  await loadCluster();
  await load(
    pod("web-1", "shop", [running("app")]),
    pod("web-2", "shop", [running("app", { restartCount: 2, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: ago(10 * MINUTE) } } })]),
    pod("old", "shop", [running("app", { ready: false, restartCount: 1, state: { waiting: { reason: "CrashLoopBackOff" } }, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: ago(120 * MINUTE) } } })], { phase: "Pending" }),
    pod("elsewhere", "ops", [running("app")]),
    warning("w1", "BackOff", 3, "Pod", ago(5 * MINUTE)),
    warning("w2", "BackOff", 2, "Pod", ago(8 * MINUTE)),
    warning("w3", "NodeNotReady", 4, "Node", ago(2 * MINUTE)),
    { apiVersion: "v1", kind: "PersistentVolumeClaim", metadata: meta("data", "shop"), spec: { accessModes: ["ReadWriteOnce"], resources: { requests: { storage: "1Gi" } } }, status: { phase: "Bound" } },
    { apiVersion: "autoscaling/v2", kind: "HorizontalPodAutoscaler", metadata: meta("web", "shop"), spec: { scaleTargetRef: { apiVersion: "apps/v1", kind: "Deployment", name: "web" }, minReplicas: 1, maxReplicas: 3 }, status: { currentReplicas: 1, desiredReplicas: 1 } },
    podMetrics("web-1", "shop", "10m", "32Mi"),
    podMetrics("web-2", "shop", "50m", "32Mi"),
  );
  const page = await open("/workload", "shop");
  const pods = card(page, "Pod");
  await pods.getByText("2 Running").waitFor({ timeout: 15_000 });
  assert.equal(await pods.getByText("2 Running").getAttribute("href"), `/v1/Pod?filter=${encodeURIComponent("status=Running")}`);
  await card(page, "PersistentVolumeClaim").waitFor();
  await card(page, "HorizontalPodAutoscaler").waitFor();
  assert.equal(await card(page, "Rollout").count(), 0);
  assert.equal(await page.title(), "Workloads Overview — fake-token");

  const warnings = shown(page).getByTestId("recent-warnings");
  await warnings.getByText("5 warnings in the last hour").waitFor({ timeout: 15_000 });
  assert.deepEqual(await warnings.getByTestId("warning-line").evaluateAll((ls) => ls.map((l) => l.dataset.reason)), ["BackOff"]);
  assert.match(await warnings.getByTestId("warning-line").textContent(), /BackOff\s*×5\s*5m ago/);

  const restarts = shown(page).getByTestId("recent-restarts");
  await restarts.getByText("1 pod in the last hour").waitFor({ timeout: 15_000 });
  assert.deepEqual(await restarts.getByTestId("restart-line").evaluateAll((ls) => ls.map((l) => [l.dataset.pod, l.dataset.color])), [["web-2", "error"]]);
  assert.equal(await restarts.getByTestId("restart-group").count(), 0);

  const abnormal = shown(page).getByTestId("abnormal-usage");
  await abnormal.getByText("No containers with usage higher than 95% of limit.").waitFor({ timeout: 15_000 });
  await refreshMetrics(page);
  await abnormal.getByLabel("Usage filter").selectOption("requests-25");
  await abnormal.locator("[data-testid=abnormal-row][data-pod=web-1]").waitFor({ timeout: 10_000 });
  assert.equal(await abnormal.getByTestId("abnormal-row").count(), 1);
  const settings = JSON.parse(await stored(page, "workloads.overview.settings", JSON.stringify({ name: "requests-25", target: "requests", value: 25, operator: "lower" })));
  assert.equal(settings.operator, "lower");
  await screenshotThemes(page, SCREENSHOTS, "workloads-overview");
  await page.close();
});

test("a busy cluster's overviews in both themes", async () => {
  await loadCluster();
  const statuses = [[running("app")], [running("app", { restartCount: 3, lastState: { terminated: { reason: "OOMKilled", exitCode: 137, finishedAt: ago(3 * MINUTE) } } })], [{ name: "app", ready: false, restartCount: 0, state: { waiting: { reason: "ImagePullBackOff" } } }]];
  const objects = [];
  for (let i = 0; i < 24; i++) objects.push(pod(`app-${i}`, i % 2 ? "shop" : "ops", statuses[i % 3], { nodeName: `n${(i % 3) + 1}` }));
  for (let i = 0; i < 6; i++) objects.push(warning(`busy-${i}`, ["BackOff", "FailedScheduling", "Unhealthy"][i % 3], i + 1, "Pod", ago((i + 1) * MINUTE)));
  objects.push(nodeMetrics("n1", "3800m", "7Gi"), nodeMetrics("n2", "1", "2Gi"));
  for (let i = 0; i < 24; i += 2) objects.push(podMetrics(`app-${i}`, "ops", "5m", "8Mi"));
  await load(...objects);
  let page = await open("/workload");
  await card(page, "Pod").getByTestId("card-status").first().waitFor({ timeout: 15_000 });
  await shown(page).getByTestId("warning-line").first().waitFor({ timeout: 15_000 });
  await refreshMetrics(page);
  await shown(page).getByLabel("Usage filter").selectOption("requests-10");
  await shown(page).getByTestId("abnormal-row").first().waitFor({ timeout: 15_000 });
  await screenshotThemes(page, SCREENSHOTS, "workloads-overview-busy");
  await page.close();
  page = await open("/cluster");
  await shown(page).getByTestId("context-usage").getByTestId("usage-pods").waitFor({ timeout: 15_000 });
  await refreshMetrics(page);
  await shown(page).getByLabel("Threshold").selectOption("70");
  await shown(page).getByTestId("high-usage-row").first().waitFor({ timeout: 15_000 });
  await screenshotThemes(page, SCREENSHOTS, "cluster-overview-busy");
  await page.close();
});

test("/workload: an Argo Rollouts card colours its phases as the list does", async () => {
  await loadCluster();
  const rollout = (name, phase) => ({
    apiVersion: "argoproj.io/v1alpha1",
    kind: "Rollout",
    metadata: meta(name, "shop"),
    spec: { replicas: 1, selector: { matchLabels: { app: name } }, template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "app", image: "nginx" }] } } },
    status: { phase },
  });
  await load(...argoRolloutsCrds, rollout("a", "Healthy"), rollout("b", "Degraded"), rollout("c", "Paused"));
  const page = await open("/workload", "shop");
  const rollouts = card(page, "Rollout");
  await rollouts.getByText("1 Degraded").waitFor({ timeout: 15_000 });
  const statuses = rollouts.getByTestId("card-status");
  assert.deepEqual(await statuses.evaluateAll((els) => els.map((e) => [e.textContent.trim(), e.dataset.color])), [
    ["1 Healthy", "success"],
    ["1 Degraded", "error"],
    ["1 Paused", "info"],
  ]);
  for (const [i, token] of [[0, "success"], [1, "error"], [2, "info"]]) assert.equal(await computedColor(statuses.nth(i).locator("a")), await statusTokenColor(page, token));
  await page.close();
});

test("an unreachable context's overviews show its connection, never an all-clear; a list speaks of cached data only when it shows some", async () => {
  await loadCluster();
  await load(pod("web-1", "shop", [running("app")]));
  // Any all-clear text the page ever shows is counted, however briefly.
  const watchAllClear = () => {
    window.__allClear = 0;
    new MutationObserver(() => {
      if (document.querySelector("[data-testid=panel-empty]")) window.__allClear++;
    }).observe(document, { childList: true, subtree: true });
  };
  await env.browser.context.addInitScript(watchAllClear);
  const page = await open("/workload", "", "closed");
  const panels = ["recent-warnings", "recent-restarts", "abnormal-usage"];
  for (const id of panels) {
    const panel = shown(page).getByTestId(id);
    await panel.getByTestId("panel-not-read").waitFor({ timeout: 30_000 });
    assert.equal(await panel.getByTestId("panel-not-read").textContent(), "Not connected to closed.");
    assert.equal(await panel.getByTestId("connection-indicator").getAttribute("data-state"), "error");
  }
  await shown(page).getByTestId("recent-warnings").getByTestId("connection-indicator").hover();
  const details = page.getByTestId("connection-details").last();
  await details.getByRole("button", { name: "Reconnect..." }).waitFor();
  assert.equal(await details.getByText("You're looking at cached data.").count(), 0);
  await screenshotThemes(page, SCREENSHOTS, "workloads-overview-unreachable");
  assert.equal(await page.evaluate(() => window.__allClear), 0);
  await page.close();

  const cluster = await open("/cluster", "", "closed");
  const high = shown(cluster).getByTestId("high-usage");
  await high.getByTestId("panel-not-read").waitFor({ timeout: 30_000 });
  await shown(cluster).getByTestId("resource-usage").locator("[data-testid=connection-indicator][data-state=error]").waitFor();
  await screenshotThemes(cluster, SCREENSHOTS, "cluster-overview-unreachable");
  assert.equal(await cluster.evaluate(() => window.__allClear), 0);
  await cluster.close();

  // Rows of the reachable context are live, not cached.
  const list = await open("/v1/Pod", "", "fake-token,closed");
  await shown(list).locator("[role=cell][data-column=name]", { hasText: "web-1" }).waitFor({ timeout: 15_000 });
  const indicator = shown(list).getByTestId("connection-indicator");
  await shown(list).locator("[data-testid=connection-indicator][data-state=error]").waitFor({ timeout: 30_000 });
  await indicator.hover();
  const listDetails = list.getByTestId("connection-details").last();
  await listDetails.getByRole("button", { name: "Reconnect..." }).waitFor();
  assert.equal(await listDetails.getByText("You're looking at cached data.").count(), 0);
  await list.close();
});
