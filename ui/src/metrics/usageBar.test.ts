import { describe, expect, it } from "vitest";
import { progressColor, progressWidth, usageBarModel } from "./usageBar";

describe("usageBarModel", () => {
  it.each([
    { case: "96 % of the limit", input: { current: 960, limit: 1000 }, color: "error", filled: 96, dotted: false, percent: 96 },
    { case: "91 % of the limit", input: { current: 910, limit: 1000 }, color: "warning", filled: 91, dotted: false, percent: 91 },
    { case: "above requests, under 90 % of the limit", input: { current: 600, requests: 500, limit: 1000 }, color: "warning", filled: 60, marker: 50, dotted: false, percent: 60 },
    { case: "under requests and limit (cpu)", input: { current: 200, requests: 500, limit: 1000 }, color: "primary", filled: 20, marker: 50, dotted: false, percent: 20 },
    { case: "memory without pressure", input: { current: 200, requests: 500, limit: 1000, resource: "memory" as const }, color: "success", filled: 20, marker: 50, dotted: false, percent: 20 },
    { case: "no limit: requests at 80 %, dotted rest", input: { current: 250, requests: 500 }, color: "primary", filled: 40, marker: 80, dotted: true, percent: 50 },
    { case: "no limit, above requests: the fill runs into the dotted rest", input: { current: 600, requests: 500 }, color: "warning", filled: 96, marker: 80, dotted: true, percent: 120 },
    { case: "over the limit fills no more than the bar", input: { current: 1500, limit: 1000 }, color: "error", filled: 100, dotted: false, percent: 150 },
    { case: "neither: nothing filled", input: { current: 300 }, color: "primary", filled: 0, dotted: true, percent: 0 },
  ])("$case", ({ input, color, filled, marker, dotted, percent }) => {
    const model = usageBarModel({ resource: "cpu", ...input });
    expect(model.color).toBe(color);
    expect(model.filled).toBeCloseTo(filled, 6);
    expect(model.marker).toBe(marker);
    expect(model.dotted).toBe(dotted);
    expect(model.percent).toBe(percent);
  });

  it("rounds the percent up", () => {
    expect(usageBarModel({ resource: "cpu", current: 101, limit: 1000 }).percent).toBe(11);
  });
});

describe("small progress", () => {
  it.each([
    [95, 100, "error", 95],
    [90, 100, "error", 90],
    [85, 100, "warning", 85],
    [80, 100, "warning", 80],
    [79, 100, "neutral", 79],
    [250, 100, "error", 100],
    [1, 0, "neutral", 0],
  ])("%d of %d is %s, %d %% wide", (current, total, color, width) => {
    expect(progressColor(current, total)).toBe(color);
    expect(progressWidth(current, total)).toBe(width);
  });
});
