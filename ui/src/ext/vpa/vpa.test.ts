import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { capRecommendation, judgeRequest, limitCaps, type DeclaredContainer, type LimitRangeObject } from "./caps";
import { modeLine, podsLine } from "./summary";
import { statusDescription, verticalPodAutoscalerRow, vpaStatus, vpaStatusColors } from "./row";
import type { ContainerPolicy, ContainerRecommendation } from "./types";

const cond = (type: string, status = "True") => ({ type, status });

describe("VerticalPodAutoscaler status", () => {
  it.each([
    [[cond("ConfigUnsupported"), cond("NoPodsMatched"), cond("RecommendationProvided")], "ConfigUnsupported", "error"],
    [[cond("NoPodsMatched"), cond("RecommendationProvided")], "NoPodsMatched", "warning"],
    [[cond("RecommendationProvided"), cond("LowConfidence")], "LowConfidence", "warning"],
    [[cond("RecommendationProvided"), cond("LowConfidence", "False"), cond("FetchingHistory")], "Provided", "success"],
    [[cond("RecommendationProvided", "False"), cond("FetchingHistory")], "FetchingHistory", "warning"],
    [[cond("ConfigUnsupported", "Unknown")], "Pending", "warning"],
    [[], "Pending", "warning"],
  ])("%j is %s (%s)", (conditions, status, color) => {
    expect(vpaStatus(conditions)).toBe(status);
    expect(vpaStatusColors(status)).toBe(color);
  });

  it("tells a Pending without any condition to check the recommender", () => {
    expect(statusDescription("Pending", [])).toMatch(/check that the VPA recommender is running/);
    expect(statusDescription("Pending", [cond("RecommendationProvided", "False")])).toBe("VPA hasn't made a recommendation yet.");
  });

  it("sums the targets of all containers, defaults the mode and the target's version, lists unhealthy conditions", () => {
    const object = {
      metadata: { name: "v", namespace: "apps" },
      spec: { targetRef: { kind: "CronJob", name: "nightly" } },
      status: {
        conditions: [cond("RecommendationProvided"), cond("LowConfidence"), cond("NoPodsMatched", "False")],
        recommendation: { containerRecommendations: [{ target: { cpu: "250m", memory: "128Mi" } }, { target: { cpu: "1" } }] },
      },
    } as unknown as WatchedObject;
    expect(verticalPodAutoscalerRow(baseRow(object), object, undefined)).toMatchObject({
      mode: "Auto",
      target: "CronJob: nightly",
      targetApiVersion: "batch/v1",
      cpu: 1250,
      memory: 131072,
      conditions: "LowConfidence",
    });
  });
});

const limitRange = (name: string, limit: object): LimitRangeObject => ({ metadata: { name }, spec: { limits: [{ type: "Container", ...limit }, { type: "Pod", min: { cpu: "5" } }] } });

describe("recommendation caps", () => {
  it("takes the largest min, the smallest max and the first default over the LimitRanges, of containers only", () => {
    const caps = limitCaps([limitRange("a", { max: { cpu: "2" }, min: { memory: "64Mi" }, default: { cpu: "1" } }), limitRange("b", { max: { cpu: "1" }, min: { memory: "128Mi" }, default: { cpu: "3" } })]);
    expect(caps.cpu).toEqual({ max: { value: "1", name: "b" }, defaultLimit: "1" });
    expect(caps.memory).toEqual({ min: { value: "128Mi", name: "b" } });
  });

  const rec = (target: object, extra: object = {}): ContainerRecommendation => ({ containerName: "app", target: target as Record<string, string>, ...extra });
  const container = (requests: object, limits: object): DeclaredContainer => ({ requests: requests as Record<string, string>, limits: limits as Record<string, string> });
  const none: ContainerPolicy[] = [];

  it.each([
    ["a cpu min on a limit twice the request: the cap's own text", { cpu: "50m" }, [limitRange("lr", { min: { cpu: "200m" } })], container({ cpu: "100m" }, { cpu: "200m" }), none, { cpu: "200m" }, { cpu: { bound: "min", name: "lr", value: "200m" } }],
    ["a memory min written as the cap's text", { memory: "100Mi" }, [limitRange("lr", { min: { memory: "128Mi" } })], container({}, {}), none, { memory: "128Mi" }, { memory: { bound: "min", name: "lr", value: "128Mi" } }],
    ["a scaled memory max written in Ki", { memory: "1Gi" }, [limitRange("lr", { max: { memory: "1Gi" } })], container({ memory: "256Mi" }, { memory: "512Mi" }), none, { memory: "524288Ki" }, { memory: { bound: "max", name: "lr", value: "1Gi" } }],
    ["the smaller of two maxima", { cpu: "1500m" }, [limitRange("two", { max: { cpu: "2" } }), limitRange("one", { max: { cpu: "1" } })], container({}, { cpu: "1" }), none, { cpu: "1" }, { cpu: { bound: "max", name: "one", value: "1" } }],
    ["request 0: the cap as it stands", { cpu: "3" }, [limitRange("lr", { max: { cpu: "2" } })], container({}, { cpu: "4" }), none, { cpu: "2" }, { cpu: { bound: "max", name: "lr", value: "2" } }],
    ["limit 0 and no default: no max cap", { cpu: "3" }, [limitRange("lr", { max: { cpu: "2" } })], container({ cpu: "1" }, {}), none, { cpu: "3" }, {}],
    ["the default limit stands in for a missing limit", { cpu: "3" }, [limitRange("lr", { max: { cpu: "2" }, default: { cpu: "2" } })], container({ cpu: "1" }, {}), none, { cpu: "1000m" }, { cpu: { bound: "max", name: "lr", value: "2" } }],
    ["a policy's minAllowed clears the LimitRange mark", { cpu: "50m" }, [limitRange("lr", { min: { cpu: "100m" } })], container({}, {}), [{ containerName: "*", minAllowed: { cpu: "300m" } }], { cpu: "300m" }, {}],
    ["the container's own policy before *", { cpu: "500m" }, [], undefined, [{ containerName: "*", maxAllowed: { cpu: "100m" } }, { containerName: "app", maxAllowed: { cpu: "250m" } }], { cpu: "250m" }, {}],
    ["an unchanged value keeps its text", { cpu: "0.5" }, [limitRange("lr", { min: { cpu: "100m" } })], container({}, {}), none, { cpu: "0.5" }, {}],
  ])("%s", (_name, target, ranges, declared, policies, cappedTarget, marks) => {
    const result = capRecommendation(rec(target), policies, limitCaps(ranges), declared);
    expect(result.capped.target).toEqual(cappedTarget);
    expect(result.caps).toEqual(marks);
    expect(result.received.target).toEqual(target);
  });

  it("caps the bounds too, recording marks for the target only", () => {
    const result = capRecommendation(rec({ cpu: "300m" }, { lowerBound: { cpu: "10m" }, upperBound: { cpu: "900m" } }), none, limitCaps([limitRange("lr", { min: { cpu: "200m" } })]), container({}, {}));
    expect(result.capped).toMatchObject({ target: { cpu: "300m" }, lowerBound: { cpu: "200m" }, upperBound: { cpu: "900m" } });
    expect(result.caps).toEqual({});
  });

  it.each([
    [undefined, "below"],
    ["50m", "below"],
    ["100m", "within"],
    ["0.2", "within"],
    ["201m", "above"],
  ])("a request of %s is %s the range", (request, judgement) => {
    expect(judgeRequest("cpu", request, { lowerBound: { cpu: "100m" }, upperBound: { cpu: "200m" } })).toBe(judgement);
  });

  it("does not judge without both bounds", () => {
    expect(judgeRequest("cpu", "1m", { lowerBound: { cpu: "100m" } })).toBeUndefined();
    expect(judgeRequest("memory", "1Ki", { lowerBound: { cpu: "100m" }, upperBound: { cpu: "200m" } })).toBeUndefined();
  });
});

describe("summary sentences", () => {
  it.each([
    ["Auto", 1, 3, undefined, false, "1 of 3 running pods is outside the recommended range, so VPA will evict it to apply it."],
    ["Auto", 2, 2, 3, false, "All 2 running pods are outside the recommended range, but VPA won't evict them while fewer than 3 pods are running."],
    ["Recreate", 1, 1, undefined, false, "The running pod is outside the recommended range, but VPA won't evict it while fewer than 2 pods are running (the default, set minReplicas to change it)."],
    ["Auto", 2, 4, 1, true, "2 of 4 running pods are outside the recommended range, so VPA will evict them to apply it, as far as the eviction requirements allow."],
    ["Off", 1, 2, undefined, false, "1 of 2 running pods is outside the recommended range, which VPA leaves alone in Off mode."],
    ["Initial", 3, 3, undefined, false, "All 3 running pods are outside the recommended range, which VPA only fixes when pods are recreated."],
    ["InPlaceOrRecreate", 2, 5, undefined, false, "2 of 5 running pods are outside the recommended range, so VPA will resize them."],
    ["InPlaceOrRecreate", 1, 1, undefined, false, "The running pod is outside the recommended range, so VPA will resize it."],
    ["Auto", 0, 1, undefined, false, "The running pod is within the recommended range."],
    ["Off", 0, 4, undefined, false, "All 4 running pods are within the recommended range."],
  ])("%s, %i of %i (minReplicas %s)", (mode, outside, running, minReplicas, evictionRequirements, line) => {
    expect(podsLine({ mode, outside, running, minReplicas, evictionRequirements })).toBe(line);
  });

  it("has a mode line per mode, Recreate's for any other", () => {
    expect(new Set(["Off", "Initial", "InPlaceOrRecreate", "Recreate"].map(modeLine)).size).toBe(4);
    expect(modeLine("Auto")).toBe(modeLine("Recreate"));
  });
});
