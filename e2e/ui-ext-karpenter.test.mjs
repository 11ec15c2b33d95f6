// NodePool, NodeClaim and node class views in the browser against the fake:
// pool statuses against their limits, a claim's pods summed from the pod
// watcher, its expiry, a claim that reports nothing to allocate, the pool's
// page and the link to a node class served at its own version.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { screenshotThemes, useApp } from "./harness.mjs";
import { karpenterCrds } from "./fixtures/crds/karpenter.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
let definitions;
const load = async (...objects) => {
  await (definitions ??= control("POST", "/_fake/objects", karpenterCrds));
  return control("POST", "/_fake/objects", objects);
};
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const rowNamed = (scope, name, page = scope) =>
  scope.locator("[role=row][data-row]").filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
const cell = (row, column) => row.locator(`[role=cell][data-column=${column}]`);
const flat = (text) => text.replace(/\s+/g, " ").trim();

before(() => mkdir(SHOTS, { recursive: true }));

const ready = { conditions: [{ type: "Ready", status: "True", reason: "Ready", lastTransitionTime: "2026-01-01T00:00:00Z" }] };
const pool = (name, limits, resources, classRef = { group: "karpenter.k8s.aws", kind: "EC2NodeClass", name: "default" }) => ({
  apiVersion: "karpenter.sh/v1",
  kind: "NodePool",
  metadata: { name },
  spec: {
    limits,
    template: {
      spec: {
        nodeClassRef: classRef,
        requirements: [
          { key: "karpenter.sh/capacity-type", operator: "In", values: ["spot", "on-demand"] },
          { key: "kubernetes.io/arch", operator: "NotIn", values: ["arm64"] },
          { key: "karpenter.k8s.aws/instance-generation", operator: "Gt", values: ["2"] },
        ],
      },
    },
  },
  status: { resources, ...ready },
});

const created = new Date(Date.now() - 60_000).toISOString().replace(/\.\d+Z$/, "Z");
const claim = (name, poolName, node, allocatable) => ({
  apiVersion: "karpenter.sh/v1",
  kind: "NodeClaim",
  metadata: {
    name,
    creationTimestamp: created,
    labels: { "karpenter.sh/nodepool": poolName, "node.kubernetes.io/instance-type": "m5.large", "karpenter.sh/capacity-type": "spot", "topology.kubernetes.io/zone": "eu-west-1a" },
  },
  spec: { expireAfter: "720h", nodeClassRef: { group: "karpenter.k8s.aws", kind: "EC2NodeClass", name: "default" }, requirements: [{ key: "kubernetes.io/os", operator: "Exists" }] },
  status: { nodeName: node, providerID: `aws:///eu-west-1a/i-${name}`, ...(allocatable ? { allocatable } : {}), ...ready },
});
const pod = (name, node, cpu, daemon = false) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: "default", name, ...(daemon ? { ownerReferences: [{ apiVersion: "apps/v1", kind: "DaemonSet", name: "agent", uid: "ds-uid", controller: true }] } : {}) },
  spec: { nodeName: node, containers: [{ name: "app", image: "nginx", resources: { requests: { cpu, memory: "256Mi" } } }] },
  status: { phase: "Running" },
});

test("pools by their limits, claims with their pods and expiry, and the pool's page", async () => {
  await load(
    pool("full", { cpu: "10", nodes: "5" }, { cpu: "9500m", nodes: "2" }),
    pool("busy", { cpu: "10", memory: "100Gi" }, { cpu: "8500m", memory: "10Gi", nodes: "1" }),
    pool("gce", undefined, { nodes: "0" }, { group: "karpenter.k8s.gcp", kind: "GCENodeClass", name: "gce-default" }),
    { apiVersion: "karpenter.k8s.gcp/v1alpha1", kind: "GCENodeClass", metadata: { name: "gce-default" }, spec: { imageSelectorTerms: [{ alias: "ContainerOptimizedOS@latest" }] }, status: ready },
    claim("full-a", "full", "node-a", { cpu: "2", memory: "8Gi", pods: "29" }),
    claim("full-b", "full", "node-b"),
    pod("web-1", "node-a", "500m"),
    pod("agent-a", "node-a", "100m", true),
    pod("web-9", "node-b", "250m"),
  );

  const pools = await env.browser.open(at("/karpenter.sh/v1/NodePool"));
  for (const [name, status] of [["full", "Exhausted"], ["busy", "Limited"], ["gce", "Ready"]]) {
    await cell(rowNamed(pools, name), "status").filter({ hasText: status }).waitFor();
  }
  assert.equal(flat(await cell(rowNamed(pools, "full"), "nodes").innerText()), "2 / 5");
  await shoot(pools, "ext-nodepool-list");

  const claims = await env.browser.open(at("/karpenter.sh/v1/NodeClaim"));
  const a = rowNamed(claims, "full-a");
  await cell(a, "podCount").filter({ hasText: /^2\s*\(1 ds\)$/ }).waitFor();
  assert.match(flat(await cell(a, "cpuAllocation").innerText()), /^30%$/);
  // Without allocatable amounts the requests stand alone, with no percentage.
  const b = rowNamed(claims, "full-b");
  await cell(b, "podCount").filter({ hasText: /^1$/ }).waitFor();
  assert.equal(flat(await cell(b, "cpuAllocation").innerText()), "0.25");
  const expires = await cell(a, "expiresAt").locator("[title]").getAttribute("title");
  assert.equal(Date.parse(expires) - Date.parse(created), 30 * 86_400_000);
  assert.match(await cell(a, "expiresAt").innerText(), /^in 29d|^in 30d/);
  await shoot(claims, "ext-nodeclaim-list");

  await control("POST", "/_fake/objects", [pod("web-2", "node-a", "250m")]);
  await cell(a, "podCount").filter({ hasText: /^3\s*\(1 ds\)$/ }).waitFor({ timeout: 3000 });
  await claims.close();

  const page = await env.browser.open(at("/karpenter.sh/v1/NodePool/fake-token/full"));
  await page.getByTestId("overview").waitFor();
  const limits = page.getByTestId("reserved-limit");
  await limits.first().waitFor();
  assert.deepEqual((await limits.allInnerTexts()).map(flat), ["cpu 9500m / 10 95%", "nodes 2 / 5 40%"]);
  assert.equal(await page.locator("[data-testid=reserved-limit][data-key=cpu] [data-color]").getAttribute("data-color"), "warning");
  assert.deepEqual((await page.getByTestId("requirement").allInnerTexts()).map(flat), ["capacity-type in spot, on-demand", "arch not in arm64", "instance-generation > 2"]);
  const embedded = page.getByTestId("pool-claims");
  await rowNamed(embedded, "full-a", page).waitFor();
  await rowNamed(embedded, "full-b", page).waitFor();
  assert.equal(await page.getByTestId("pool-node-count").innerText(), "2 Nodes");
  await cell(rowNamed(embedded, "full-a", page), "cpuRequests").filter({ hasText: "43%" }).waitFor({ timeout: 5000 });
  assert.equal(await page.getByTestId("spec-yaml").innerText().then((t) => t.includes("requirements")), false);
  await shoot(page, "ext-nodepool-page");
  await page.close();

  // The GCE class is served at its own version, not the pool's.
  await rowNamed(pools, "gce").locator("[role=cell][data-column=nodeClass] a").click();
  await pools.getByTestId("overview").waitFor();
  await pools.getByTestId("overview").getByText("Ready", { exact: true }).first().waitFor();
  await pools.getByTestId("spec-yaml").filter({ hasText: "ContainerOptimizedOS@latest" }).waitFor();
  await shoot(pools, "ext-gcenodeclass-page");
  await pools.close();
});

test("node class lists show their own field and status", async () => {
  await load(
    { apiVersion: "karpenter.k8s.aws/v1", kind: "EC2NodeClass", metadata: { name: "default" }, spec: { role: "KarpenterNodeRole-demo", amiSelectorTerms: [{ alias: "al2023@latest" }] }, status: ready },
    { apiVersion: "karpenter.azure.com/v1beta1", kind: "AKSNodeClass", metadata: { name: "default" }, spec: { imageFamily: "Ubuntu2204" }, status: { conditions: [{ type: "Ready", status: "False", reason: "ImagesNotReady" }] } },
    { apiVersion: "karpenter.k8s.gcp/v1alpha1", kind: "GCENodeClass", metadata: { name: "gce-spare" }, spec: {}, status: ready },
  );
  for (const [path, name, column, text, status, shot] of [
    ["/karpenter.k8s.aws/v1/EC2NodeClass", "default", "role", "KarpenterNodeRole-demo", "Ready", "ext-ec2nodeclass-list"],
    ["/karpenter.azure.com/v1beta1/AKSNodeClass", "default", "imageFamily", "Ubuntu2204", "Not Ready", "ext-aksnodeclass-list"],
    ["/karpenter.k8s.gcp/v1alpha1/GCENodeClass", "gce-spare", "status", "Ready", "Ready", "ext-gcenodeclass-list"],
  ]) {
    const page = await env.browser.open(at(path));
    const row = rowNamed(page, name);
    await cell(row, "status").filter({ hasText: new RegExp(`^${status}$`) }).waitFor();
    assert.equal(await cell(row, column).innerText(), text);
    await shoot(page, shot);
    await page.close();
  }
});
