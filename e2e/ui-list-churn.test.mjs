// Figures summed from a live pod list, in the browser against a fake whose
// pods change a hundred times a second: a node's pod count and a NodeClaim's
// pod figures follow a pod changed in place on their node.
import { after, test } from "node:test";

import { useApp } from "./harness.mjs";
import { karpenterCrds } from "./fixtures/crds/karpenter.mjs";

const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const podsCell = (page, name) =>
  page
    .locator("[role=row][data-row]")
    .filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) })
    .locator("[role=cell][data-column=podCount]");

// A running pod on a node; `done` has its one container ended "Completed",
// which takes it off the node's count while it stays in the pod list.
const pod = (namespace, name, node, done = false) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace, name },
  spec: { nodeName: node, containers: [{ name: "app", image: "nginx", resources: { requests: { cpu: "100m", memory: "64Mi" } } }] },
  status: {
    phase: "Running",
    containerStatuses: [{ name: "app", ready: !done, restartCount: 0, state: done ? { terminated: { reason: "Completed", exitCode: 0 } } : { running: {} } }],
  },
});

// A hundred changes a second among the pods of a namespace of their own, on another node.
async function churn(namespace) {
  await load(...Array.from({ length: 50 }, (_, i) => pod(namespace, `busy-${i}`, "elsewhere")));
  await control("POST", "/_fake/churn", { apiVersion: "v1", kind: "Pod", perSecond: 100, durationMs: 120_000, namespaces: [namespace], template: pod(namespace, "busy", "elsewhere") });
}
after(() => control("DELETE", "/_fake/churn").catch(() => {}));

test("a node's pod count follows a pod changed in place while other pods change 100 times a second", async () => {
  await load(
    { apiVersion: "v1", kind: "Node", metadata: { name: "counted" }, status: { allocatable: { cpu: "4", memory: "8Gi", pods: "110" }, conditions: [{ type: "Ready", status: "True" }] } },
    ...["a", "b", "c"].map((n) => pod("counted", `on-${n}`, "counted")),
  );
  const page = await env.browser.open(at("/v1/Node"));
  await podsCell(page, "counted").filter({ hasText: /^3$/ }).waitFor({ timeout: 20_000 });
  await churn("node-churn");
  await load(pod("counted", "on-b", "counted", true));
  await podsCell(page, "counted").filter({ hasText: /^2$/ }).waitFor({ timeout: 20_000 });
  await load(pod("counted", "on-b", "counted"));
  await podsCell(page, "counted").filter({ hasText: /^3$/ }).waitFor({ timeout: 20_000 });
  await control("DELETE", "/_fake/churn");
  await page.close();
});

test("a NodeClaim's pod figures follow a pod changed in place while other pods change 100 times a second", async () => {
  await load(...karpenterCrds);
  await load(
    {
      apiVersion: "karpenter.sh/v1",
      kind: "NodeClaim",
      metadata: { name: "claimed", labels: { "karpenter.sh/nodepool": "default" } },
      spec: { nodeClassRef: { group: "karpenter.k8s.aws", kind: "EC2NodeClass", name: "default" }, requirements: [] },
      status: { nodeName: "claim-node", allocatable: { cpu: "2", memory: "8Gi", pods: "29" }, conditions: [{ type: "Ready", status: "True", reason: "Ready" }] },
    },
    ...["a", "b"].map((n) => pod("claimed", `on-${n}`, "claim-node")),
  );
  const page = await env.browser.open(at("/karpenter.sh/v1/NodeClaim"));
  await podsCell(page, "claimed").filter({ hasText: /^2$/ }).waitFor({ timeout: 20_000 });
  await churn("claim-churn");
  await load(pod("claimed", "on-a", "claim-node", true));
  await podsCell(page, "claimed").filter({ hasText: /^1$/ }).waitFor({ timeout: 20_000 });
  await control("DELETE", "/_fake/churn");
  await page.close();
});
