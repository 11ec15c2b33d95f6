import { describe, expect, it } from "vitest";
import { findKind, mergeCatalogues, readCatalogue, type CrdCatalogue } from "./catalogue";

const entry = (version: string, kind: string, name: string) => ({ version, kind, scope: "Namespaced" as const, name, columns: [] });

const east: CrdCatalogue = { "example.com": [entry("v1", "Gadget", "gadgets.example.com")] };
const west: CrdCatalogue = {
  "example.com": [entry("v1", "Widget", "widgets.example.com"), entry("v2", "Gadget", "gadgets.example.com"), entry("v1", "Gadget", "x")],
  "other.io": [entry("v1", "Zed", "zeds.other.io"), entry("v1", "Alpha", "alphas.other.io")],
};

describe("the merged catalogue of custom kinds", () => {
  const merged = mergeCatalogues([
    { context: "failed", catalogue: undefined },
    { context: "east", catalogue: east },
    { context: "west", catalogue: west },
  ]);

  it.each([
    ["Widget", "v1", "west"],
    ["Gadget", "v1", "east"],
    ["Gadget", "v2", "west"],
    ["Gadget", "v9", undefined],
    ["widget", "v1", undefined],
  ])("%s %s comes from %s", (kind, version, context) => {
    expect(findKind(merged, "example.com", version, kind)?.context).toBe(context);
  });

  it("counts a kind once per version, sorts by kind and takes new groups whole", () => {
    expect(merged["example.com"].map((k) => `${k.kind}/${k.version}`)).toEqual(["Gadget/v1", "Gadget/v2", "Widget/v1"]);
    expect(merged["other.io"].map((k) => k.kind)).toEqual(["Alpha", "Zed"]);
  });

  it("builds the descriptor of a found kind", () => {
    expect(findKind(merged, "example.com", "v1", "Widget")?.descriptor).toEqual({
      apiGroup: "example.com", version: "v1", kind: "Widget", scope: "Namespaced", columns: [],
    });
  });

  it.each([
    ["a list", [], undefined],
    ["a text", "x", undefined],
    ["a group that is no list", { g: 1 }, undefined],
    ["entries without a kind", { g: [{ version: "v1" }, entry("v1", "K", "k")] }, { g: [entry("v1", "K", "k")] }],
  ])("reads a stored catalogue: %s", (_, value, want) => {
    expect(readCatalogue(value)).toEqual(want);
  });
});
