import { describe, expect, it } from "vitest";
import type { WatchedObject } from "../watch";
import { containerRunning, nodeOsOf } from "./shells";

const pod = (spec: Record<string, unknown>): WatchedObject => ({ apiVersion: "v1", kind: "Pod", metadata: { name: "p" }, spec });

describe("node system of a pod", () => {
  it.each([
    ["no pod in the cache", undefined, "linux"],
    ["no hints", pod({}), "linux"],
    ["a node selector in any letter case", pod({ nodeSelector: { "kubernetes.io/os": "Windows" } }), "windows"],
    ["the node label key", pod({ nodeSelector: { "node.kubernetes.io/os": "windows" } }), "windows"],
    ["an os-sku naming Windows", pod({ nodeSelector: { "kubernetes.azure.com/os-sku": "Windows2022" } }), "windows"],
    ["a selector for Linux", pod({ nodeSelector: { "kubernetes.io/os": "linux" } }), "linux"],
    ["an unrelated key", pod({ nodeSelector: { "example.com/os": "windows" } }), "linux"],
    ["an Equal toleration", pod({ tolerations: [{ key: "kubernetes.io/os", operator: "Equal", value: "windows" }] }), "windows"],
    ["an Exists toleration", pod({ tolerations: [{ key: "kubernetes.io/os", operator: "Exists", value: "windows" }] }), "linux"],
    [
      "a required In affinity",
      pod({
        affinity: {
          nodeAffinity: {
            requiredDuringSchedulingIgnoredDuringExecution: {
              nodeSelectorTerms: [{ matchExpressions: [{ key: "kubernetes.io/os", operator: "In", values: ["linux", "windows"] }] }],
            },
          },
        },
      }),
      "windows",
    ],
    [
      "a NotIn affinity",
      pod({
        affinity: {
          nodeAffinity: {
            requiredDuringSchedulingIgnoredDuringExecution: {
              nodeSelectorTerms: [{ matchExpressions: [{ key: "kubernetes.io/os", operator: "NotIn", values: ["windows"] }] }],
            },
          },
        },
      }),
      "linux",
    ],
  ])("%s: %s", (_, p, os) => {
    expect(nodeOsOf(p)).toBe(os);
  });
});

it("counts a container as running only by its running state", () => {
  const p: WatchedObject = {
    kind: "Pod",
    status: {
      containerStatuses: [{ name: "app", state: { running: { startedAt: "x" } } }, { name: "init", state: { waiting: {} } }],
      initContainerStatuses: [{ name: "sidecar", state: { running: {} } }, { name: "setup", state: { terminated: {} } }],
      ephemeralContainerStatuses: [{ name: "debugger", state: { running: {} } }],
    },
  };
  const names = ["app", "init", "other", "sidecar", "setup", "debugger"];
  expect(names.map((n) => containerRunning(p, n))).toEqual([true, false, false, true, false, true]);
  expect(containerRunning(undefined, "app")).toBe(false);
});
