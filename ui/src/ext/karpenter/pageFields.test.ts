import { describe, expect, it } from "vitest";
import { limitBarColor, operatorWord, reservedEntries, without } from "./pageFields";

describe("requirement operators", () => {
  it.each([
    ["In", "in", "success"],
    ["notin", "not in", "error"],
    ["Exists", "exists", "success"],
    ["DoesNotExist", "does not exist", "error"],
    ["Gt", ">", "info"],
    ["LT", "<", "info"],
    ["Near", "near", "muted"],
    [undefined, "", "muted"],
  ])("%s", (op, word, color) => expect(operatorWord(op)).toEqual({ word, color }));
});

describe("reserved against limits", () => {
  it("takes every key of either side, typed by its ending: CPU, memory and storage, then counts", () => {
    const entries = reservedEntries({ pods: "12", memory: "1Gi", cpu: "2", nodes: "1" }, { cpu: "10", "ephemeral-storage": "100Gi", "nvidia.com/gpu": "4" });
    expect(entries.map((e) => [e.key, e.type])).toEqual([
      ["cpu", "cpu"],
      ["ephemeral-storage", "memory"],
      ["memory", "memory"],
      ["nodes", "count"],
      ["nvidia.com/gpu", "count"],
      ["pods", "count"],
    ]);
    expect(entries[0]).toMatchObject({ reserved: "2", limit: "10" });
    expect(entries[1]).toMatchObject({ reserved: undefined, limit: "100Gi" });
  });

  it.each([
    [89, "neutral"],
    [90, "warning"],
    [100, "error"],
    [140, "error"],
  ])("a bar at %s%% is %s", (percent, color) => expect(limitBarColor(percent)).toBe(color));
});

describe("trimmed YAML", () => {
  it("drops one nested field and leaves the object itself alone", () => {
    const spec = { template: { spec: { requirements: [1], taints: [] } }, limits: {} };
    expect(without(spec, ["template", "spec", "requirements"])).toEqual({ template: { spec: { taints: [] } }, limits: {} });
    expect(spec.template.spec.requirements).toEqual([1]);
    expect(without({ a: 1 }, ["template", "spec"])).toEqual({ a: 1 });
  });
});
