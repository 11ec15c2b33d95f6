import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { expiresAt, nodeClaimRow, nodeClassApiVersion, nodePoolRow, parseExpireAfter, poolStatus } from "./row";

const pool = (object: object) => nodePoolRow(baseRow(object as WatchedObject), object as WatchedObject, undefined);
const claim = (object: object) => nodeClaimRow(baseRow(object as WatchedObject), object as WatchedObject, undefined);
const ready = { conditions: [{ type: "Ready", status: "True" }] };

describe("NodePool status", () => {
  it.each([
    ["85% of the CPU limit", { cpu: 850, cpuLimit: 1000, nodes: 1, ready: true }, "Limited"],
    ["91% of the CPU limit", { cpu: 910, cpuLimit: 1000, nodes: 1, ready: true }, "Exhausted"],
    ["exactly 90% is not above it", { cpu: 900, cpuLimit: 1000, nodes: 1, ready: true }, "Limited"],
    ["at the node limit whatever the CPU", { cpu: 1, cpuLimit: 1000, nodes: 3, nodesLimit: 3, ready: true }, "Exhausted"],
    ["memory alone", { memory: 95, memoryLimit: 100, nodes: 0, ready: true }, "Exhausted"],
    ["no limits and Ready", { cpu: 99999, nodes: 40, ready: true }, "Ready"],
    ["no limits and not Ready", { nodes: 0, ready: false }, "Not Ready"],
    ["a limit of 0 gives no ratio", { cpu: 5, cpuLimit: 0, nodes: 0, ready: true }, "Ready"],
  ])("%s", (_, figures, status) => expect(poolStatus(figures)).toBe(status));

  it("reads quantities, the node count and the node class from the object", () => {
    const r = pool({
      apiVersion: "karpenter.sh/v1",
      metadata: { name: "default" },
      spec: { limits: { cpu: "10", memory: "10Gi", nodes: "3" }, template: { spec: { nodeClassRef: { group: "karpenter.k8s.gcp", kind: "GCENodeClass", name: "gce" } } } },
      status: { resources: { cpu: "8500m", memory: "1Gi", nodes: "2" }, nodes: 7, ...ready },
    });
    expect(r).toMatchObject({ cpu: 8500, cpuLimit: 10000, memory: 1048576, memoryLimit: 10485760, nodes: 2, nodesLimit: 3, status: "Limited", nodeClass: "GCENodeClass: gce", nodeClassGroup: "karpenter.k8s.gcp" });
    expect(pool({ metadata: { name: "p" }, status: { nodes: 4 } }).nodes).toBe(4);
  });
});

describe("expireAfter", () => {
  const hour = 3_600_000;
  it.each([
    ["720h", 720 * hour],
    ["1h30m", 1.5 * hour],
    ["1H30M", 1.5 * hour],
    ["1.5d", 36 * hour],
    ["2w", 336 * hour],
    ["500ms", 500],
    ["90s", 90_000],
    ["Never", undefined],
    ["", undefined],
    ["5x", undefined],
    ["1h 30m", undefined],
    ["h", undefined],
    ["0s", undefined],
    ["-1h", undefined],
    [720, undefined],
  ])("%s", (text, ms) => expect(parseExpireAfter(text)).toBe(ms));

  it("adds the span to the creation time, and a text that is no time gives no expiry", () => {
    expect(expiresAt("2026-01-01T00:00:00Z", "720h")).toBe("2026-01-31T00:00:00.000Z");
    expect(expiresAt("not a time", "720h")).toBeUndefined();
    expect(expiresAt("2026-01-01T00:00:00Z", "99999999999999w")).toBeUndefined();
  });
});

describe("NodeClaim rows", () => {
  it("takes the claim's state, labels, allocatable amounts and the pod figures set as extras", () => {
    const r = claim({
      metadata: {
        name: "c1",
        creationTimestamp: "2026-01-01T00:00:00Z",
        labels: { "topology.kubernetes.io/zone": "z1", "node.kubernetes.io/instance-type": "m5.large", "karpenter.sh/capacity-type": "spot" },
      },
      headers: { context: "k", extra: { podCount: 3, daemonPodCount: 1, cpuRequests: 500 } },
      spec: { expireAfter: "720h" },
      status: { nodeName: "n1", providerID: "aws:///i-1", allocatable: { cpu: "2", memory: "4Gi" }, conditions: [{ type: "Ready", status: "True" }, { type: "Drifted", status: "True", reason: "NodePoolDrifted" }] },
    });
    expect(r).toMatchObject({ status: "Ready", nodeName: "n1", providerId: "aws:///i-1", cpuLimits: 2000, memoryLimits: 4194304, zone: "z1", instanceType: "m5.large", capacityType: "spot", conditions: "NodePoolDrifted", podCount: 3, daemonPodCount: 1, cpuRequests: 500, memoryRequests: 0, expiresAt: "2026-01-31T00:00:00.000Z" });
    expect(claim({ metadata: { name: "c", deletionTimestamp: "2026-01-01T00:00:00Z" }, status: ready }).status).toBe("Terminating");
    expect(claim({ metadata: { name: "c" } })).toMatchObject({ status: "Not Ready", cpuLimits: undefined, expiresAt: undefined });
  });
});

describe("node class links", () => {
  const served = (versions: Record<string, string>) => (_: string, kind: string) => versions[kind];
  it.each([
    ["the served version wins", "karpenter.k8s.gcp", "GCENodeClass", served({ GCENodeClass: "v1beta1" }), "karpenter.k8s.gcp/v1beta1"],
    ["a provider's class at its own version, not the pool's", "karpenter.k8s.gcp", "GCENodeClass", undefined, "karpenter.k8s.gcp/v1alpha1"],
    ["the Azure class", "karpenter.azure.com", "AKSNodeClass", served({}), "karpenter.azure.com/v1beta1"],
    ["an unknown class takes the pool's version", "example.com", "OwnNodeClass", undefined, "example.com/v1"],
  ])("%s", (_, group, kind, lookup, apiVersion) => expect(nodeClassApiVersion(group, kind, "karpenter.sh/v1", lookup)).toBe(apiVersion));
});
