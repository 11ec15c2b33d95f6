import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../watch";
import { horizontalPodAutoscalerRow, horizontalPodAutoscalerStatusColors } from "./horizontalpodautoscaler/row";
import { podDisruptionBudgetRow, podDisruptionBudgetStatusColors } from "./poddisruptionbudget/row";
import { mutatingPolicyRow, validatingBindingRow } from "./admission/rows";

const row = (converter: typeof podDisruptionBudgetRow, object: WatchedObject) => converter(baseRow(object), object, undefined);
const cond = (type: string, status: string, reason?: string) => ({ type, status, reason });
const healthy = [cond("AbleToScale", "True"), cond("ScalingActive", "True")];

describe("HorizontalPodAutoscaler status", () => {
  it.each([
    ["unable to scale", [cond("AbleToScale", "False"), cond("ScalingActive", "False")], 1, 2, "Error", "error"],
    ["inactive while current and desired differ", [cond("AbleToScale", "True"), cond("ScalingActive", "False")], 1, 3, "Inactive", "muted"],
    ["a missing condition", [cond("AbleToScale", "True")], 1, 1, "Unknown", "warning"],
    ["an Unknown condition", [cond("AbleToScale", "True"), cond("ScalingActive", "Unknown")], 1, 1, "Unknown", "warning"],
    ["limited by the maximum", [...healthy, cond("ScalingLimited", "True", "TooManyReplicas")], 5, 5, "ScalingLimited", "warning"],
    ["limited by too few replicas only", [...healthy, cond("ScalingLimited", "True", "TooFewReplicas")], 2, 2, "AtTarget", "success"],
    ["replicas not reported", healthy, undefined, 2, "Unknown", "warning"],
    ["scaling up", healthy, 1, 3, "ScalingUp", "info"],
    ["scaling down", healthy, 3, 1, "ScalingDown", "info"],
  ])("%s", (_n, conditions, currentReplicas, desiredReplicas, status, color) => {
    const r = row(horizontalPodAutoscalerRow, { status: { conditions, currentReplicas, desiredReplicas } });
    expect([r.status, horizontalPodAutoscalerStatusColors(String(r.status))]).toEqual([status, color]);
  });
});

describe("HorizontalPodAutoscaler metrics", () => {
  const cpu = (target: object) => ({ type: "Resource", resource: { name: "cpu", target } });
  it.each([
    ["utilization with its current value", [cpu({ type: "Utilization", averageUtilization: 80 })], [{ type: "Resource", resource: { name: "cpu", current: { averageUtilization: 40 } } }], { reference: "Pod", metric: "cpu", current: "40%", target: "80%" }, 50],
    ["an empty current entry left by the controller", [cpu({ type: "Utilization", averageUtilization: 80 })], [{ type: "" }], { reference: "Pod", metric: "cpu", current: undefined, target: "80%" }, undefined],
    ["a current entry of another metric at the same position", [cpu({ type: "Utilization", averageUtilization: 80 })], [{ type: "Resource", resource: { name: "memory", current: { averageUtilization: 10 } } }], { current: undefined }, undefined],
    ["an average value", [{ type: "Pods", pods: { metric: { name: "rps" }, target: { type: "AverageValue", averageValue: "10" } } }], [{ type: "Pods", pods: { metric: { name: "rps" }, current: { averageValue: "5" } } }], { reference: "Pods", metric: "rps", current: "5", target: "10" }, undefined],
    ["a container resource by value", [{ type: "ContainerResource", containerResource: { name: "memory", container: "app", target: { type: "AverageValue", averageValue: "1Gi" } } }], [{ type: "ContainerResource", containerResource: { name: "memory", container: "app", current: { averageValue: "1536Mi" } } }], { reference: "app", metric: "memory", current: "1536Mi", target: "1Gi" }, 150],
    ["an object and an external metric", [{ type: "Object", object: { describedObject: { name: "ing" }, metric: { name: "hits" }, target: { type: "Value", value: "3" } } }, { type: "External", external: { metric: { name: "queue" }, target: { type: "Other" } } }], [], { reference: "ing", metric: "hits", target: "3" }, undefined],
  ])("%s", (_n, metrics, currentMetrics, first, targets) => {
    const r = row(horizontalPodAutoscalerRow, { spec: { metrics, scaleTargetRef: { apiVersion: "apps/v1", kind: "Deployment", name: "web" } }, status: { currentMetrics } });
    expect((r.targetsRaw as object[])[0]).toMatchObject(first);
    expect(r.targets).toBe(targets);
    expect(r.targetRef).toBe("Deployment: web");
  });
});

describe("PodDisruptionBudget status and policy", () => {
  it.each([
    [[cond("DisruptionAllowed", "True", "SufficientPods")], "DisruptionAllowed", "success"],
    [[cond("DisruptionAllowed", "False", "InsufficientPods")], "InsufficientPods", "error"],
    [[cond("DisruptionAllowed", "False")], "DisruptionAllowed", "success"],
    [[], "Unknown", "muted"],
  ])("%j is %s", (conditions, status, color) => {
    const r = row(podDisruptionBudgetRow, { spec: { maxUnavailable: "25%" }, status: { conditions } });
    expect([r.status, podDisruptionBudgetStatusColors(String(r.status)), r.policy]).toEqual([status, color, "Max Unavailable: 25%"]);
  });
});

describe("admission rows", () => {
  it("counts rules and shows absent selectors as {}", () => {
    const r = row(mutatingPolicyRow, { spec: { matchConstraints: { resourceRules: [{}, {}], excludeResourceRules: [{}] }, mutations: [{}], paramKind: { kind: "Config" } } });
    expect([r.constraintsCount, r.conditionsCount, r.mutationsCount, r.namespaceSelector, r.paramKind]).toEqual([3, 0, 1, "{}", "Config"]);
  });
  it.each([
    [{ name: "cfg", namespace: "ops" }, "ops/cfg"],
    [{ name: "cfg" }, "cfg"],
    [{ namespace: "ops" }, "ops"],
    [undefined, ""],
  ])("paramRef %j reads %s", (paramRef, text) => {
    const r = row(validatingBindingRow, { spec: { policyName: "p", paramRef, validationActions: ["Deny", "Audit"] } });
    expect([r.paramRef, r.validationActions, r.policy]).toEqual([text, "Deny, Audit", "p"]);
  });
});
