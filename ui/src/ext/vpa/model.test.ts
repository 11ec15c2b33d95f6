import { describe, expect, it } from "vitest";
import { morePodsText, recommendationModel, shownPodCount, type RunningPod } from "./model";

const rec = { containerName: "app", target: { cpu: "100m" }, lowerBound: { cpu: "100m" }, upperBound: { cpu: "200m" }, uncappedTarget: { cpu: "300m" } };
const pod = (name: string, cpu?: string): RunningPod => ({ name, namespace: "ns", creationTimestamp: "", requests: new Map([["app", cpu === undefined ? {} : { cpu }]]) });

describe("recommendation table", () => {
  it("sorts pods by their values out of range, then by name, and shows every one out of range", () => {
    const pods = [pod("z-in", "150m"), pod("b-low", "10m"), pod("a-in", "150m"), pod("c-none")];
    const many = Array.from({ length: 11 }, (_, i) => pod(`out-${String(i).padStart(2, "0")}`, "1"));
    const model = recommendationModel([rec], [], {}, undefined, [...pods, ...many]);
    expect(model.pods.slice(0, 3).map((l) => l.pod.name)).toEqual(["b-low", "c-none", "out-00"]);
    expect(model.pods.slice(-2).map((l) => l.pod.name)).toEqual(["a-in", "z-in"]);
    expect(model.outsidePods).toBe(13);
    expect(shownPodCount(model)).toBe(13);
    expect(shownPodCount(recommendationModel([rec], [], {}, undefined, pods))).toBe(10);
    expect(model.pods[1].cells).toEqual([[{ request: undefined, judgement: "below" }]]);
  });

  it("marks a target the policy held, and leaves out containers without values", () => {
    const model = recommendationModel([rec, { containerName: "empty" }], [], {}, undefined, []);
    expect(model.containers.map((c) => c.name)).toEqual(["app"]);
    expect(model.containers[0].policyCapped).toEqual({ cpu: "300m" });
  });

  it.each([
    [1, "Show 1 more pod within the range"],
    [4, "Show 4 more pods within the range"],
  ])("%i hidden: %s", (n, text) => expect(morePodsText(n)).toBe(text));
});
