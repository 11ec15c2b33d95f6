import { beforeEach, describe, expect, it, vi } from "vitest";

const logged = vi.hoisted(() => [] as string[]);
vi.mock("../command/logging", () => ({ logError: (m: string) => logged.push(m), logInfo: () => {} }));

import { columnValue, dottedLookup, lookupColumn, shapeValue } from "./columnValue";
import { evaluateFilter } from "./filterEval";

const object = {
  metadata: { name: "w", labels: { "app.kubernetes.io/name": "web" }, annotations: { "a.b/c": "true" } },
  spec: { replicas: 3, "dotted.key": "d", enabled: false, ports: [80, 443], nested: { deep: { x: 1 } } },
  status: {
    conditions: [
      { type: "Available", status: "False", count: 2 },
      { type: "Ready", status: "True", count: 5, detail: { ok: true } },
    ],
  },
};

beforeEach(() => {
  logged.length = 0;
});

describe("dotted lookup", () => {
  it.each([
    [".spec.replicas", 3],
    [".spec.enabled", false],
    ['.metadata.labels["app.kubernetes.io/name"]', "web"],
    [".metadata.labels['app.kubernetes.io/name']", "web"],
    [".metadata.labels.['app.kubernetes.io/name']", "web"],
    [".spec.dotted\\.key", "d"],
    [".spec.nested.deep.x", 1],
    [".spec.ports.length", 2],
    [".spec.missing", undefined],
    [".spec.replicas.more", undefined],
    // Not plain: left to JSONPath.
    [".spec.ports[0]", undefined],
    [".status.conditions[*].type", undefined],
    ["spec.replicas", undefined],
    // Inherited members are not the object's data.
    [".spec.constructor", undefined],
    [".spec.__proto__", undefined],
    [".spec.toString", undefined],
    [".spec.ports.constructor.prototype", undefined],
  ])("%s", (path, expected) => {
    expect(dottedLookup(object, path)).toEqual(expected);
  });
});

describe("lookup with the JSONPath fallback", () => {
  it.each([
    [".spec.ports[0]", 80],
    [".spec.ports[*]", [80, 443]],
    [".status.conditions[*].type", ["Available", "Ready"]],
    ['.status.conditions[?(@.type=="Ready")].status', "True"],
    [".status.conditions[?(@.type=='Ready')].status", "True"],
    [".status.conditions.[?(@.type === 'Ready')].status", "True"],
    [".status.conditions[?(@.count > 3)].type", "Ready"],
    [".status.conditions[?(@.count >= 2 && @.status != 'True')].type", "Available"],
    [".status.conditions[?(@.type == 'Nope' || @.count < -1 || @.count === 5)].type", "Ready"],
    [".status.conditions[?(!(@.status === 'True'))].type", "Available"],
    [".status.conditions[?(@.detail.ok)].type", "Ready"],
    ['.status.conditions[?(@["type"] == "Ready")].count', 5],
    [".metadata.annotations.[a.b/c]", "true"],
    [".status.conditions[?(@.type=='Gone')].status", undefined],
  ])("%s", (path, expected) => {
    expect(lookupColumn(object, path)).toEqual(expected);
  });
});

describe("the filter evaluator refuses what is not a comparison", () => {
  it.each([
    ".spec[?(@.constructor.constructor('document.title=\"x\"')())]",
    ".status.conditions[?(@.type.toString() == 'Ready')]",
    ".status.conditions[?(@.type = 'Ready')]",
    ".status.conditions[?(this.x)]",
    ".status.conditions[?(`${@.type}` == 'Ready')]",
    ".status.conditions[?(@.__proto__)]",
    ".status.conditions[?(@['constructor'])]",
    ".status.conditions[?(window)]",
    ".status.conditions[?(@.type =~ /Ready/)]",
    ".status.conditions[?(@.count + 1 > 2)]",
    ".status.conditions[?(@.type ? 1 : 0)]",
  ])("%s", (path) => {
    expect(() => lookupColumn(object, path)).toThrow();
  });

  it("never reaches the prototype's members in a comparison", () => {
    expect(evaluateFilter("_$_v.hasOwnProperty == null", { _$_v: {} })).toBe(true);
  });
});

describe("values shaped by the column type", () => {
  it.each([
    ["string", ["a", "b"], "a, b"],
    ["string", "x", "x"],
    ["string", [1, 2], "[1,2]"],
    ["string", { a: 1 }, '{"a":1}'],
    ["string", "<b>x</b>", "<b>x</b>"],
    ["integer", 3, 3],
    ["boolean", false, false],
    ["list", ["a", { b: 1 }], 'a, {"b":1}'],
    ["list", "single", "single"],
    ["map", { app: "web", tier: "fe" }, "app=web, tier=fe"],
    ["map", { n: 1 }, "n=1"],
    ["map", ["x"], '["x"]'],
    ["date", "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z"],
    ["string", undefined, undefined],
    ["list", null, undefined],
  ])("%s %j", (type, value, expected) => {
    expect(shapeValue(type, value)).toEqual(expected);
  });
});

describe("a failing column", () => {
  it("is left empty and logged with its name and path", () => {
    const jsonPath = ".status.conditions[?(@.type.length())]";
    expect(columnValue(object, { name: "Bad", type: "string", jsonPath })).toBeNull();
    expect(logged).toEqual([`failed to get value for column Bad using jsonPath ${jsonPath}.`]);
  });

  it("an absent value is not a failure", () => {
    expect(columnValue(object, { name: "Phase", type: "string", jsonPath: ".status.phase" })).toBeUndefined();
    expect(logged).toEqual([]);
  });
});
