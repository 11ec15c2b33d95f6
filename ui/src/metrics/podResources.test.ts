import { describe, expect, it } from "vitest";
import { childLabelSelector, controllerResources, nodeResources, podSpecResources } from "./podResources";

const container = (requests?: Record<string, string>, limits?: Record<string, string>, restartPolicy?: string) => ({
  name: "c",
  restartPolicy,
  resources: { requests, limits },
});

describe("podSpecResources", () => {
  it.each([
    {
      case: "sums requests and limits of every container",
      spec: { containers: [container({ cpu: "100m", memory: "64Mi" }, { cpu: "200m", memory: "128Mi" }), container({ cpu: "1" }, { cpu: "1", memory: "1Gi" })] },
      want: { cpuRequests: 1100, memoryRequests: 65536, cpuLimits: 1200, memoryLimits: 131072 + 1048576 },
    },
    {
      case: "one container without a memory limit leaves no memory limit sum",
      spec: { containers: [container({ memory: "64Mi" }, { cpu: "1", memory: "128Mi" }), container(undefined, { cpu: "1" })] },
      want: { memoryRequests: 65536, cpuLimits: 2000 },
    },
    {
      case: "a sidecar init container counts, a plain init container does not",
      spec: {
        containers: [container({ cpu: "100m" }, { cpu: "100m" })],
        initContainers: [container({ cpu: "50m" }, { cpu: "50m" }, "Always"), container({ cpu: "4" }, { cpu: "4" })],
      },
      want: { cpuRequests: 150, cpuLimits: 150 },
    },
    {
      case: "an amount that does not read leaves its sum out",
      spec: { containers: [container({ cpu: "lots", memory: "64Mi" }, { cpu: "1" }), container({ cpu: "100m" }, { cpu: "fast", memory: "1Gi" })] },
      want: { memoryRequests: 65536 },
    },
    { case: "no resources at all", spec: { containers: [{ name: "a" }, { name: "b" }] }, want: {} },
    { case: "no containers", spec: {}, want: {} },
  ])("$case", ({ spec, want }) => {
    expect(podSpecResources(spec)).toEqual(want);
  });

  it("survives a missing spec", () => {
    expect(podSpecResources(undefined)).toEqual({});
  });
});

describe("controllerResources", () => {
  it("multiplies the template's sums by the desired replicas", () => {
    const spec = { containers: [container({ cpu: "100m", memory: "64Mi" }, { cpu: "200m" })] };
    expect(controllerResources(spec, 3)).toEqual({ cpuRequests: 300, memoryRequests: 196608, cpuLimits: 600 });
    expect(controllerResources(spec, 0)).toEqual({ cpuRequests: 0, memoryRequests: 0, cpuLimits: 0 });
  });
});

describe("nodeResources", () => {
  it("takes allocatable as limits and capacity beside them", () => {
    expect(nodeResources({ allocatable: { cpu: "3800m", memory: "15Gi" }, capacity: { cpu: "4", memory: "16Gi" } })).toEqual({
      cpuLimits: 3800,
      memoryLimits: 15 * 1048576,
      cpuCapacity: 4000,
      memoryCapacity: 16 * 1048576,
    });
    expect(nodeResources({})).toEqual({});
  });
});

describe("childLabelSelector", () => {
  it("is the selector's matchLabels", () => {
    expect(childLabelSelector({ spec: { selector: { matchLabels: { app: "web" } } } })).toEqual({ app: "web" });
    expect(childLabelSelector({ spec: { selector: { matchExpressions: [] } } })).toBeUndefined();
  });
});
