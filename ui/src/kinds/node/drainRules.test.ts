import { describe, expect, it } from "vitest";
import type { WatchedObject } from "../../watch";
import { blockingBudgets, canStartDrain, drainBlockers, leftByDrain, selectorMatches } from "./drainRules";

const pod = (name: string, extra: { owner?: string; controller?: boolean; emptyDir?: boolean; phase?: string; ready?: boolean; deleting?: boolean; mirror?: boolean; labels?: Record<string, string> } = {}): WatchedObject => (<unknown>{
  metadata: {
    name,
    namespace: "shop",
    labels: extra.labels ?? { app: "web" },
    ...(extra.mirror ? { annotations: { "kubernetes.io/config.mirror": "x" } } : {}),
    ...(extra.deleting ? { deletionTimestamp: "2026-01-01T00:00:00Z" } : {}),
    ownerReferences: extra.owner ? [{ kind: extra.owner, controller: extra.controller ?? true }] : [],
  },
  spec: { volumes: extra.emptyDir ? [{ name: "cache", emptyDir: {} }] : [{ name: "cfg", configMap: {} }] },
  status: { phase: extra.phase ?? "Running", conditions: [{ type: "Ready", status: extra.ready === false ? "False" : "True" }] },
}) as WatchedObject;

describe("drain rules", () => {
  it.each([
    ["a DaemonSet pod", pod("d", { owner: "DaemonSet" }), true],
    ["a mirror pod", pod("m", { mirror: true }), true],
    ["a ReplicaSet pod", pod("r", { owner: "ReplicaSet" }), false],
    ["a pod owned by a DaemonSet that is not its controller", pod("x", { owner: "DaemonSet", controller: false }), false],
  ])("%s is left on the node: %s", (_n, p, left) => {
    expect(leftByDrain(p)).toBe(left);
  });

  it("lists emptyDir and controller-less pods, finished ones aside, and gates Start Drain on their options", () => {
    const blockers = drainBlockers([
      pod("cache", { owner: "ReplicaSet", emptyDir: true }),
      pod("bare"),
      pod("done", { emptyDir: true, phase: "Succeeded" }),
      pod("ok", { owner: "ReplicaSet" }),
    ]);
    expect([blockers.emptyDir.map((p) => p.metadata?.name), blockers.noController.map((p) => p.metadata?.name)]).toEqual([["cache"], ["bare"]]);
    const off = { deleteEmptyDir: false, disableEviction: false, force: false };
    expect(canStartDrain(blockers, off)).toBe(false);
    expect(canStartDrain(blockers, { ...off, deleteEmptyDir: true })).toBe(false);
    expect(canStartDrain(blockers, { ...off, force: true })).toBe(false);
    expect(canStartDrain(blockers, { ...off, deleteEmptyDir: true, force: true })).toBe(true);
    expect(canStartDrain(drainBlockers([]), off)).toBe(true);
  });

  it.each([
    ["an empty selector matches every pod", {}, { app: "web" }, true],
    ["an absent selector matches none", undefined, { app: "web" }, false],
    ["labels must all agree", { matchLabels: { app: "web", tier: "x" } }, { app: "web" }, false],
    ["In", { matchExpressions: [{ key: "app", operator: "In", values: ["web", "api"] }] }, { app: "web" }, true],
    ["NotIn on a missing key", { matchExpressions: [{ key: "app", operator: "NotIn", values: ["web"] }] }, {}, true],
    ["DoesNotExist", { matchExpressions: [{ key: "app", operator: "DoesNotExist" }] }, { app: "web" }, false],
  ])("%s", (_n, selector, labels, matches) => {
    expect(selectorMatches(selector, labels)).toBe(matches);
  });

  const budget = (policy?: string, namespace = "shop"): WatchedObject => ({
    metadata: { name: "pdb", namespace },
    spec: { selector: { matchLabels: { app: "web" } }, ...(policy ? { unhealthyPodEvictionPolicy: policy } : {}) },
  });

  it.each([
    ["a running ready pod", [pod("a")], budget(), 1],
    ["a pending pod", [pod("a", { phase: "Pending" })], budget(), 0],
    ["a finished pod", [pod("a", { phase: "Failed" })], budget(), 0],
    ["a pod being deleted", [pod("a", { deleting: true })], budget(), 0],
    ["an unready pod under AlwaysAllow", [pod("a", { ready: false })], budget("AlwaysAllow"), 0],
    ["an unready pod under IfHealthyBudget", [pod("a", { ready: false })], budget("IfHealthyBudget"), 1],
    ["a budget of another namespace", [pod("a")], budget(undefined, "other"), 0],
  ])("%s makes %i budget blocking", (_n, pods, b, count) => {
    expect(blockingBudgets(pods, [b])).toHaveLength(count);
  });
});
