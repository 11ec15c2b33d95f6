import { describe, expect, it } from "vitest";
import { selectorText, sortConditions, yamlBlockHeight, type Condition } from "./conditions";

const c = (type: string, status: string, extra: Partial<Condition> = {}): Condition => ({ type, status, ...extra });
const types = (list: Condition[]) => list.map((x) => x.type);

describe("conditions block", () => {
  it.each([
    { kind: "Deployment", in: [c("Available", "True"), c("Progressing", "Unknown"), c("ReplicaFailure", "True")], healthy: ["Available"], unhealthy: ["Progressing", "ReplicaFailure"] },
    { kind: "Deployment", in: [c("ReplicaFailure", "False")], healthy: ["ReplicaFailure"], unhealthy: [] },
    { kind: "Node", in: [c("Ready", "True"), c("MemoryPressure", "False"), c("DiskPressure", "True"), c("SysctlChanged", "True")], healthy: ["Ready", "MemoryPressure"], unhealthy: ["DiskPressure"] },
    { kind: "Pod", in: [c("Ready", "False", { reason: "PodCompleted" }), c("PodReadyToStartContainers", "False"), c("PodResizePending", "True")], healthy: [], unhealthy: ["PodResizePending"] },
    { kind: "Rollout", in: [c("Paused", "False"), c("Completed", "False"), c("Paused", "True")], healthy: [], unhealthy: ["Paused"] },
    { kind: "HorizontalPodAutoscaler", in: [c("ScalingLimited", "True", { reason: "TooFewReplicas" }), c("ScalingLimited", "True", { reason: "TooManyReplicas" })], healthy: [], unhealthy: ["ScalingLimited"] },
  ])("$kind: $healthy / $unhealthy", (t) => {
    const sorted = sortConditions(t.kind, t.in);
    expect(types(sorted.healthy)).toEqual(t.healthy);
    expect(types(sorted.unhealthy)).toEqual(t.unhealthy);
  });

  it("writes selector expressions and sizes YAML blocks", () => {
    expect(selectorText({ key: "tier", operator: "NotIn", values: ["a", "b"] })).toBe("tier notin [a,b]");
    expect(selectorText({ key: "tier", operator: "Exists" })).toBe("tier exists");
    expect(yamlBlockHeight("a: 1")).toBe(3 * 1.375 + 0.75);
    expect(yamlBlockHeight("a:\n\n  b: 1\n  c: 2\n  d: 3")).toBe(4 * 1.375 + 0.75);
  });
});
