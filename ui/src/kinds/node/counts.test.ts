import { describe, expect, it } from "vitest";
import { baseRow, type Row, type WatchedObject } from "../../watch";
import { changedNodeExtras, countNodePods } from "./counts";
import { nodeRow } from "./row";

const pod = (node: string, cpu: string, extra: Partial<{ ds: boolean; phase: string; init: string; memory: string; completed: boolean }> = {}) => ({
  context: "k",
  object: {
    metadata: { name: "p", ownerReferences: extra.ds ? [{ kind: "DaemonSet", controller: true }] : [] },
    spec: {
      nodeName: node,
      containers: [{ resources: { requests: { cpu, memory: extra.memory ?? "0" } } }, { resources: {} }],
      initContainers: extra.init ? [{ resources: { requests: { cpu: extra.init } } }] : [],
    },
    status: {
      phase: extra.phase ?? "Running",
      containerStatuses: extra.completed ? [{ state: { terminated: { reason: "Completed" } } }] : [],
    },
  } as unknown as WatchedObject,
});

const node = (name: string, allocatable: Record<string, string>, extra?: Record<string, unknown>): Row => {
  const object: WatchedObject = { metadata: { name, uid: name }, status: { allocatable }, headers: { context: "k", extra } };
  return nodeRow(baseRow(object), object, undefined);
};

describe("node pod counts", () => {
  it("counts pods, DaemonSet pods and requests per node, finished and completed pods aside", () => {
    const pods = [
      ...Array.from({ length: 7 }, () => pod("n1", "200m", { memory: "1Gi" })),
      ...Array.from({ length: 3 }, () => pod("n1", "200m", { ds: true })),
      pod("n1", "1", { phase: "Succeeded" }),
      pod("n1", "1", { completed: true }),
      pod("n2", "100m", { init: "500m" }),
    ];
    const counts = countNodePods(pods);
    const n1 = counts.get("k\u0000n1")!;
    expect([n1.podCount, n1.daemonPodCount, n1.cpuRequests?.toFixed(3), n1.memoryRequests]).toEqual([10, 3, "2000.000", 7 * 2 ** 20]);
    expect(counts.get("k\u0000n2")!.cpuRequests).toBe(500);
  });

  it("updates only nodes whose numbers changed; allocatable 0 divides as 1", () => {
    const counts = countNodePods([pod("n1", "2"), pod("n3", "500m")]);
    const unchanged = { podCount: 0, daemonPodCount: 0, cpuRequests: 0, cpuAllocation: 0, memoryRequests: 0, memoryAllocation: 0 };
    const changes = changedNodeExtras([node("n1", { cpu: "4" }), node("n2", { cpu: "4" }, unchanged), node("n3", { cpu: "0" })], counts);
    expect(changes.map((c) => [c.ref.name, c.extra.cpuAllocation])).toEqual([
      ["n1", 0.5],
      ["n3", 500],
    ]);
    const counted = node("n1", { cpu: "4" }, changes[0].extra);
    expect(changedNodeExtras([counted], counts)).toEqual([]);
  });

  it("leaves a node's requests unknown when one of its pods' requests does not read", () => {
    const counts = countNodePods([pod("n1", "500m"), pod("n1", "lots", { memory: "1Gi" })]);
    expect(counts.get("k\u0000n1")).toMatchObject({ podCount: 2, cpuRequests: undefined, memoryRequests: 2 ** 20 });
    const [change] = changedNodeExtras([node("n1", { cpu: "4", memory: "4Gi" })], counts);
    expect(change.extra).toMatchObject({ cpuRequests: undefined, cpuAllocation: undefined, memoryAllocation: 0.25 });
    // Shown as none, the figures are stored once and then left alone.
    expect(changedNodeExtras([node("n1", { cpu: "4", memory: "4Gi" }, change.extra)], counts)).toEqual([]);
  });
});
