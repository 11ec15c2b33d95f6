// Nodes, namespaces, autoscalers, budgets and admission policies against the fake:
// pod counts and allocation, cordon and drain as the journal sees them, the
// namespace page's groups, status words and the CEL layout.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const journal = async (filter) => (await control("GET", "/_fake/journal")).filter(filter);

const rowNamed = (page, name) =>
  page
    .locator("[data-tab]:not([hidden]) [role=row][data-row]", { has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) })
    .first();
const menuItem = (page, label) => page.getByTestId("context-menu").getByRole("menuitem", { name: label, exact: true });

function node(name, { ready = true, unschedulable = false, cpu = "4", memory = "8Gi" } = {}) {
  return {
    apiVersion: "v1",
    kind: "Node",
    metadata: { name, labels: { "node-role.kubernetes.io/worker": "" } },
    spec: unschedulable ? { unschedulable: true } : {},
    status: {
      conditions: [{ type: "Ready", status: ready ? "True" : "False", reason: ready ? "KubeletReady" : "KubeletNotReady" }],
      allocatable: { cpu, memory, pods: "110" },
      capacity: { cpu, memory, pods: "110" },
      nodeInfo: { kubeletVersion: "v1.31.0", osImage: "Linux", kernelVersion: "6.1", containerRuntimeVersion: "containerd://1.7" },
    },
  };
}

function pod(name, nodeName, { namespace = "default", cpu = "200m", owner, phase = "Running", labels = { app: "web" }, emptyDir = false } = {}) {
  return {
    apiVersion: "v1",
    kind: "Pod",
    metadata: {
      namespace,
      name,
      labels,
      ownerReferences: owner ? [{ apiVersion: "apps/v1", kind: owner, name: `${name}-owner`, uid: `${name}-owner`, controller: true }] : [],
    },
    spec: {
      nodeName,
      containers: [{ name: "app", image: "x", resources: { requests: { cpu } } }],
      volumes: emptyDir ? [{ name: "scratch", emptyDir: {} }] : [],
    },
    status: { phase, conditions: [{ type: "Ready", status: "True" }] },
  };
}

test("the node list counts pods and requests per node, live, and colours the status", async () => {
  await control("DELETE", "/_fake/objects");
  const pods = [];
  for (let i = 0; i < 7; i++) pods.push(pod(`web-${i}`, "n1", { cpu: "200m", owner: "ReplicaSet" }));
  for (let i = 0; i < 3; i++) pods.push(pod(`agent-${i}`, "n1", { cpu: "200m", owner: "DaemonSet" }));
  await load(node("n1"), node("n2", { unschedulable: true }), node("n3", { ready: false }), ...pods);
  const page = await env.browser.open(at("/v1/Node"));
  const n1 = rowNamed(page, "n1");
  await n1.locator("[data-column=podCount]").filter({ hasText: /^10\(3 ds\)$/ }).waitFor();
  const cpu = n1.locator("[data-column=cpuAllocation] [data-testid=allocation]");
  await cpu.filter({ hasText: "50%" }).waitFor();
  assert.equal(await cpu.getAttribute("title"), "2 / 4");
  const n2 = rowNamed(page, "n2").locator("[data-column=status]");
  assert.match(await n2.textContent(), /^ReadyUnschedulable$/);
  await rowNamed(page, "n3").locator("[data-column=status] [data-status-color=error]").filter({ hasText: "Not Ready" }).waitFor();

  // A new running pod counts within the recount span; a finished one never does.
  await load(pod("late", "n2"), pod("done", "n2", { phase: "Succeeded" }));
  await rowNamed(page, "n2").locator("[data-column=podCount]").filter({ hasText: /^1$/ }).waitFor({ timeout: 3000 });
  await page.waitForTimeout(2500);
  assert.equal(await rowNamed(page, "n2").locator("[data-column=podCount]").textContent(), "1");
  await screenshotThemes(page, SHOTS, "node-list");

  await page.goto(at("/v1/Node/fake-token/n1"));
  await page.getByTestId("node-pod-capacity").filter({ hasText: "10 / 110" }).waitFor();
  await screenshotThemes(page, SHOTS, "node-page");
  await page.close();
});

test("cordon patches each node once; a failing node gets its own notice and the others go on", async () => {
  await control("DELETE", "/_fake/objects");
  await load(node("n1"), node("n2"));
  const page = await env.browser.open(at("/v1/Node"));
  await control("DELETE", "/_fake/journal");
  await rowNamed(page, "n1").click({ button: "right" });
  await menuItem(page, "Cordon").click();
  await page.getByText("Node n1 was cordoned.").waitFor();
  const patches = await journal((e) => e.method === "PATCH");
  assert.equal(patches.length, 1);
  assert.equal(patches[0].path, "/api/v1/nodes/n1");
  assert.equal(patches[0].contentType, "application/merge-patch+json");
  assert.deepEqual(JSON.parse(patches[0].body), { spec: { unschedulable: true } });
  await rowNamed(page, "n1").locator("[data-testid=unschedulable]").waitFor();
  await rowNamed(page, "n1").click({ button: "right" });
  await menuItem(page, "Uncordon").waitFor();
  assert.equal(await menuItem(page, "Cordon").count(), 0);
  await page.keyboard.press("Escape");

  // Both nodes chosen, the first refused: the second is still patched.
  await control("POST", "/_fake/faults", { path: "/api/v1/nodes/n1", method: "PATCH", status: 403, message: "nodes is forbidden" });
  await control("DELETE", "/_fake/journal");
  await rowNamed(page, "n1").click();
  await rowNamed(page, "n2").click({ modifiers: ["Shift"] });
  await rowNamed(page, "n2").click({ button: "right" });
  await menuItem(page, "Cordon").click();
  await page.getByText("Node n2 was cordoned.").waitFor();
  await page.getByText("Failed to cordon n1").waitFor();
  assert.equal((await journal((e) => e.method === "PATCH")).length, 2);
  await control("DELETE", "/_fake/faults");
  await page.close();
});

test("the drain dialog names the pods in the way; drains evict and finish", async () => {
  await control("DELETE", "/_fake/objects");
  await control("POST", "/_fake/watch/settings", { graceMs: 300 });
  await load(
    node("n4"),
    pod("cache", "n4", { owner: "ReplicaSet", emptyDir: true }),
    pod("loose", "n4"),
    pod("agent", "n4", { owner: "DaemonSet" }),
    node("n5"),
    pod("only-agent", "n5", { owner: "DaemonSet" }),
    ...["agent-owner", "only-agent-owner"].map((name) => ({
      apiVersion: "apps/v1",
      kind: "DaemonSet",
      metadata: { namespace: "default", name, uid: name },
      spec: { selector: { matchLabels: { app: name } }, template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "a", image: "x" }] } } },
    })),
  );
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/v1/Node"));
  await rowNamed(page, "n4").click({ button: "right" });
  await menuItem(page, "Drain").click();
  const dialog = page.getByTestId("drain-dialog");
  await dialog.getByText("Required by 1 pod using emptyDir").waitFor();
  await dialog.getByText("Required by 1 pod without a controller").waitFor();
  const start = page.getByTestId("start-drain");
  assert.equal(await start.isDisabled(), true);
  await page.locator("#delete-emptydir").check();
  assert.equal(await start.isDisabled(), true);
  await page.locator("#force").check();
  assert.equal(await start.isDisabled(), false);
  await screenshotThemes(page, SHOTS, "drain-dialog");
  await control("DELETE", "/_fake/journal");
  await start.click();
  const notice = page.getByTestId("drain-notice");
  await notice.getByTestId("drain-progress").filter({ hasText: /of 2 pods remaining/ }).waitFor();
  await page.getByText("Drained n4").waitFor({ timeout: 30_000 });
  assert.ok((await journal((e) => e.method === "POST" && e.path.endsWith("/eviction"))).length >= 2);

  // A DaemonSet-only node: nothing in the way, nothing to evict.
  await rowNamed(page, "n5").click({ button: "right" });
  await menuItem(page, "Drain").click();
  await page.getByTestId("drain-dialog").waitFor();
  await page.waitForFunction(() => !document.querySelector("[data-testid=start-drain]")?.disabled);
  assert.equal(await page.getByTestId("drain-required").count(), 0);
  await page.getByTestId("start-drain").click();
  await page.getByText("Drained n5").waitFor({ timeout: 30_000 });
  await page.close();
});

test("a drain held by a budget shows the hint; cancelling it leaves the other drain running", async () => {
  await control("DELETE", "/_fake/objects");
  await load(
    node("n6"),
    pod("held", "n6", { namespace: "shop", owner: "ReplicaSet", labels: { app: "held" } }),
    node("n7"),
    pod("free", "n7", { namespace: "shop", owner: "ReplicaSet", labels: { app: "free" } }),
    {
      apiVersion: "policy/v1",
      kind: "PodDisruptionBudget",
      metadata: { namespace: "shop", name: "keep" },
      spec: { minAvailable: 1, selector: { matchLabels: { app: "held" } } },
      status: { disruptionsAllowed: 0, currentHealthy: 1, desiredHealthy: 1, expectedPods: 1, conditions: [{ type: "DisruptionAllowed", status: "False", reason: "InsufficientPods" }] },
    },
  );
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/v1/Node"));
  await rowNamed(page, "n6").click();
  await rowNamed(page, "n7").click({ modifiers: ["Shift"] });
  await rowNamed(page, "n7").click({ button: "right" });
  await menuItem(page, "Drain").click();
  await page.getByRole("heading", { name: "Drain 2 Nodes" }).waitFor();
  await page.waitForFunction(() => !document.querySelector("[data-testid=start-drain]")?.disabled);
  await page.getByTestId("start-drain").click();
  const held = page.getByTestId("drain-notice").filter({ hasText: "n6" });
  await held.getByTestId("drain-budget-hint").waitFor();
  await held.getByText("1 of 1 pod remaining").waitFor();
  await screenshotThemes(page, SHOTS, "drain-progress");
  const drains = await calls(page, "drain_node");
  const n6 = drains.find((d) => d.args.name === "n6");
  await held.getByRole("button", { name: "Cancel Drain" }).click();
  await page.getByText("Drain cancelled").waitFor({ timeout: 20_000 });
  await page.getByText("n6 remains cordoned.").waitFor();
  await page.getByText("Drained n7").waitFor({ timeout: 30_000 });
  const cancels = await calls(page, "cancel_operation");
  assert.deepEqual(cancels.map((c) => c.args.id), [n6.args.id]);
  await page.close();
});

test("a namespace page groups its resources, hides empty kinds, filters and keeps expansion", async () => {
  await control("DELETE", "/_fake/objects");
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "shop" }, status: { phase: "Active" } },
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace: "shop", name: "web" },
      spec: { replicas: 2, selector: { matchLabels: { app: "web" } }, template: { metadata: { labels: { app: "web" } }, spec: { containers: [{ name: "a", image: "x" }] } } },
      status: { replicas: 2, readyReplicas: 2, availableReplicas: 2, updatedReplicas: 2 },
    },
    pod("web-1", "n1", { namespace: "shop" }),
    pod("api-1", "n1", { namespace: "shop", labels: { app: "api" } }),
  );
  const page = await env.browser.open(at("/v1/Namespace/fake-token/shop"));
  const pods = page.getByTestId("group-Pod");
  await pods.getByTestId("group-count").filter({ hasText: /^2$/ }).waitFor();
  await page.getByTestId("group-Deployment").getByTestId("group-count").filter({ hasText: /^1$/ }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=group-spinner]").length === 0);
  assert.equal(await page.getByTestId("group-Job").count(), 0);

  await page.getByRole("button", { name: "Expand All" }).click();
  await page.getByRole("button", { name: "Collapse All" }).waitFor();
  await screenshotThemes(page, SHOTS, "namespace-page");
  await page.reload();
  await page.getByTestId("group-Pod").and(page.locator("[data-expanded=true]")).waitFor();
  await page.getByRole("button", { name: "Collapse All" }).waitFor();

  // Each group's rows have their kind's menu.
  await pods.locator("[role=row][data-row]").first().click({ button: "right" });
  await page.getByTestId("context-menu").getByText("Port Forward").waitFor();
  await page.keyboard.press("Escape");

  await page.getByTestId("namespace-resources").locator("input").first().fill("web");
  await pods.getByTestId("group-count").filter({ hasText: /^1$/ }).waitFor();
  await page.getByTestId("group-Deployment").getByTestId("group-count").filter({ hasText: /^1$/ }).waitFor();
  await page.close();
});

test("autoscaler and budget status words, metrics and matching pods", async () => {
  await control("DELETE", "/_fake/objects");
  await load(
    {
      apiVersion: "autoscaling/v2",
      kind: "HorizontalPodAutoscaler",
      metadata: { namespace: "default", name: "web" },
      spec: {
        scaleTargetRef: { apiVersion: "apps/v1", kind: "Deployment", name: "web" },
        minReplicas: 1,
        maxReplicas: 5,
        metrics: [{ type: "Resource", resource: { name: "cpu", target: { type: "Utilization", averageUtilization: 80 } } }],
      },
      status: {
        currentReplicas: 1,
        desiredReplicas: 3,
        currentMetrics: [{ type: "" }],
        conditions: [
          { type: "AbleToScale", status: "True" },
          { type: "ScalingActive", status: "False", reason: "FailedGetResourceMetric" },
        ],
      },
    },
    {
      apiVersion: "policy/v1",
      kind: "PodDisruptionBudget",
      metadata: { namespace: "default", name: "web" },
      spec: { minAvailable: 2, selector: { matchLabels: { app: "web" } } },
      status: { conditions: [{ type: "DisruptionAllowed", status: "False", reason: "InsufficientPods" }] },
    },
    pod("web-a", "n1"),
    pod("other", "n1", { labels: { app: "other" } }),
  );
  const page = await env.browser.open(at("/autoscaling/v2/HorizontalPodAutoscaler"));
  const hpa = rowNamed(page, "web");
  await hpa.locator("[data-column=status]").filter({ hasText: "Inactive" }).waitFor();
  assert.match(await hpa.locator("[data-column=targetsRaw]").textContent(), /Pod cpu <unknown> \/ 80%/);
  await screenshotThemes(page, SHOTS, "hpa-list");

  await page.goto(at("/policy/v1/PodDisruptionBudget/fake-token/default/web"));
  await page.getByTestId("overview").locator("[data-status-color=error]").filter({ hasText: "InsufficientPods" }).waitFor();
  const matching = page.getByTestId("matching-pods");
  const childRow = (name) => matching.locator("[role=row][data-row]", { has: page.locator("[data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
  await childRow("web-a").waitFor();
  assert.equal(await childRow("other").count(), 0);
  await page.close();
});

// kubectl top against the fake, as {name: [cpu, memory]} (and the node's percentages).
function kubectlTop(...args) {
  return new Promise((resolve, reject) =>
    execFile("/usr/bin/kubectl", ["--kubeconfig", env.cluster.kubeconfig, "--context", "fake-token", "top", ...args, "--no-headers"], { timeout: 10_000 }, (error, stdout, stderr) => {
      if (error) return reject(new Error(`kubectl top ${args.join(" ")}: ${stderr || error.message}`));
      resolve(Object.fromEntries(stdout.trim().split("\n").map((line) => {
        const [name, ...figures] = line.trim().split(/\s+/);
        return [name, figures];
      })));
    }),
  );
}

const sample = () => ({ timestamp: new Date().toISOString().replace(/\.\d+Z$/, "Z"), window: "30s" });
const nodeMetrics = (name, cpu, memory) => ({ apiVersion: "metrics.k8s.io/v1beta1", kind: "NodeMetrics", metadata: { name }, ...sample(), usage: { cpu, memory } });
const podMetrics = (name, cpu, memory) => ({
  apiVersion: "metrics.k8s.io/v1beta1",
  kind: "PodMetrics",
  metadata: { namespace: "default", name },
  ...sample(),
  containers: [{ name: "app", usage: { cpu, memory } }],
});
const metricsRequests = async () => journal((e) => e.path.startsWith("/apis/metrics.k8s.io/"));

test("the node page's utilization and pods, and a budget's matching pods, show the usage kubectl top reads; Refresh Metrics asks again", async () => {
  await control("DELETE", "/_fake/objects");
  await load(
    node("n1", { cpu: "4", memory: "4000Mi" }),
    pod("web-a", "n1"),
    pod("web-b", "n1"),
    pod("agent", "n1", { labels: { app: "agent" }, owner: "DaemonSet" }),
    {
      apiVersion: "policy/v1",
      kind: "PodDisruptionBudget",
      metadata: { namespace: "default", name: "web" },
      spec: { minAvailable: 1, selector: { matchLabels: { app: "web" } } },
      status: { conditions: [{ type: "DisruptionAllowed", status: "True", reason: "SufficientPods" }] },
    },
  );
  await load(nodeMetrics("n1", "1200m", "800Mi"), podMetrics("web-a", "150m", "64Mi"), podMetrics("web-b", "40m", "96Mi"), podMetrics("agent", "5m", "12Mi"));
  const nodeTop = await kubectlTop("node", "n1");
  assert.deepEqual(nodeTop.n1, ["1200m", "30%", "800Mi", "20%"]);
  const podTop = await kubectlTop("pod", "-n", "default");

  const page = await env.browser.open(at("/v1/Node/fake-token/n1"));
  await page.setViewportSize({ width: 1500, height: 900 });
  const box = (resource) => page.locator(`[data-testid=node-utilization][data-resource=${resource}]`);
  const usage = async (resource) => {
    const value = box(resource).getByTestId("usage-value");
    await value.waitFor();
    return (await value.textContent()).trim();
  };
  const percent = async (resource) => (await box(resource).getByTestId("usage-bar").textContent()).trim();
  // The automatic refresh fills them; nothing was pressed.
  assert.equal(await usage("cpu"), nodeTop.n1[0]);
  assert.equal(await percent("cpu"), nodeTop.n1[1]);
  assert.equal(await usage("memory"), nodeTop.n1[2]);
  assert.equal(await percent("memory"), nodeTop.n1[3]);
  // Requests of the node's pods against what it can allocate.
  await box("cpu").getByTestId("allocation").filter({ hasText: "15%" }).waitFor();

  const pods = page.locator("[data-tab]:not([hidden]) [data-testid=child-list]");
  const podCell = (scope, name, column) =>
    scope.locator("[role=row][data-row]", { has: scope.page().locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) }).locator(`[role=cell][data-column=${column}]`);
  for (const name of ["web-a", "web-b", "agent"]) {
    await podCell(pods, name, "cpuUsage").filter({ hasText: new RegExp(`^${podTop[name][0]}$`) }).waitFor();
    assert.equal((await podCell(pods, name, "memoryUsage").textContent()).trim(), podTop[name][1], name);
  }
  await screenshotThemes(page, SHOTS, "node-page-usage");

  // Refresh Metrics asks again and shows what changed.
  await load(nodeMetrics("n1", "2000m", "1000Mi"), podMetrics("web-a", "300m", "64Mi"));
  await control("DELETE", "/_fake/journal");
  await page.getByRole("button", { name: "Refresh Metrics" }).click();
  await page.getByText("Metrics were refreshed successfully.").waitFor();
  assert.ok((await metricsRequests()).some((r) => r.path.includes("/nodes")), "the node's metrics asked again");
  assert.ok((await metricsRequests()).some((r) => r.path.includes("/pods")), "the pods' metrics asked again");
  const again = await kubectlTop("node", "n1");
  await box("cpu").getByTestId("usage-value").filter({ hasText: again.n1[0] }).waitFor();
  assert.equal(await usage("memory"), again.n1[2]);
  const webA = (await kubectlTop("pod", "-n", "default"))["web-a"][0];
  await podCell(pods, "web-a", "cpuUsage").filter({ hasText: new RegExp(`^${webA}$`) }).waitFor();
  await page.close();

  // The budget's matching pods, refreshed with their metrics as well.
  const budget = await env.browser.open(at("/policy/v1/PodDisruptionBudget/fake-token/default/web"));
  await budget.setViewportSize({ width: 1500, height: 900 });
  const matching = budget.getByTestId("matching-pods");
  const top = await kubectlTop("pod", "-n", "default");
  for (const name of ["web-a", "web-b"]) {
    await podCell(matching, name, "cpuUsage").filter({ hasText: new RegExp(`^${top[name][0]}$`) }).waitFor();
    assert.equal((await podCell(matching, name, "memoryUsage").textContent()).trim(), top[name][1], name);
  }
  assert.equal(await podCell(matching, "agent", "name").count(), 0);
  await screenshotThemes(budget, SHOTS, "pdb-page-usage");
  await load(podMetrics("web-b", "75m", "96Mi"));
  await control("DELETE", "/_fake/journal");
  await budget.keyboard.press("Control+r");
  await budget.getByText("Metrics were refreshed successfully.").waitFor();
  assert.ok((await metricsRequests()).length > 0);
  const webB = (await kubectlTop("pod", "web-b", "-n", "default"))["web-b"][0];
  await podCell(matching, "web-b", "cpuUsage").filter({ hasText: new RegExp(`^${webB}$`) }).waitFor();
  await budget.close();
});

test("an admission policy's rules and expressions, and a binding's param ref", async () => {
  await control("DELETE", "/_fake/objects");
  const long = "object.spec.replicas >= 1 && object.spec.replicas <= 5 && object.metadata.name.startsWith('web')";
  await load(
    {
      apiVersion: "admissionregistration.k8s.io/v1",
      kind: "ValidatingAdmissionPolicy",
      metadata: { name: "replicas" },
      spec: {
        failurePolicy: "Fail",
        matchConstraints: { resourceRules: [{ apiGroups: [""], apiVersions: ["v1"], operations: ["CREATE"], resources: ["pods"] }] },
        validations: [
          { expression: "object.spec.replicas <= 5", message: "<img src=x data-injected=1>" },
          { expression: long },
          { expression: "object.spec.x in [1, 2, 3]" },
          { expression: "'<b data-injected=1>' == x" },
        ],
      },
    },
    {
      apiVersion: "admissionregistration.k8s.io/v1",
      kind: "ValidatingAdmissionPolicyBinding",
      metadata: { name: "replicas-binding" },
      spec: { policyName: "replicas", paramRef: { name: "limits" }, validationActions: ["Deny"], matchResources: { objectSelector: { matchLabels: { tier: "<i data-injected=1>" } } } },
    },
  );
  const page = await env.browser.open(at("/admissionregistration.k8s.io/v1/ValidatingAdmissionPolicy/fake-token/replicas"));
  const rules = page.getByTestId("match-rules");
  await rules.getByText("(core)").waitFor();
  await page.getByText("No match conditions rules configured.").waitFor();
  const cel = page.getByTestId("validations").getByTestId("cel");
  await cel.first().waitFor();
  const texts = await cel.allTextContents();
  assert.equal(texts[0], "object.spec.replicas <= 5");
  assert.equal(texts[1], "object.spec.replicas >= 1\n&& object.spec.replicas <= 5\n&& object.metadata.name.startsWith('web')");
  assert.equal(texts[2], "object.spec.x in [\n  1,\n  2,\n  3\n]");
  // Expressions, messages and selector values from the cluster are text.
  await page.getByText("<img src=x data-injected=1>").waitFor();
  assert.equal(await page.locator("[data-injected]").count(), 0);
  await screenshotThemes(page, SHOTS, "admission-policy");

  await page.goto(at("/admissionregistration.k8s.io/v1/ValidatingAdmissionPolicyBinding/fake-token/replicas-binding"));
  await page.locator("[data-field='Param Ref']").filter({ hasText: /Param Ref\s*limits$/ }).waitFor();
  await page.getByText("tier=<i data-injected=1>").waitFor();
  assert.equal(await page.locator("[data-injected]").count(), 0);
  await page.close();
});
