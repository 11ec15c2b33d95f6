import { describe, expect, it } from "vitest";
import type { CustomKind } from "../../customresources/catalogue";
import { navigationGroups } from "../groups";
import { canBrowse, moveSelection, paletteItems, searchItems } from "./items";

const kind = (k: string, version = "v1"): CustomKind => ({ kind: k, version, scope: "Namespaced", name: "", columns: [], context: "c" });
const items = paletteItems(navigationGroups, { "acme.cert-manager.io": [kind("Order")], "argoproj.io": [kind("Rollout", "v1alpha1")] });

describe("the palette's items", () => {
  it("starts with the picker, leaves out items needing a custom kind, ends with the custom kinds", () => {
    expect(items[0]).toMatchObject({ label: "Switch Context", path: "/" });
    expect(items.filter((i) => i.label === "Rollouts")).toEqual([]);
    expect(items.slice(-2).map((i) => [i.label, i.sublabel, i.path])).toEqual([
      ["Order", "acme.cert-manager.io", "acme.cert-manager.io/v1/Order"],
      ["Rollout", "argoproj.io", "argoproj.io/v1alpha1/Rollout"],
    ]);
    expect(items.find((i) => i.path === "cluster")?.label).toBe("Cluster Overview");
  });

  it.each([
    ["deploy", "Deployments"],
    ["ctx", "Switch Context"],
    ["hpa", "Horizontal Pod Autoscaler"],
    ["ns", "Namespaces"],
    ["pvc", "Persistent Volume Claims"],
    ["ord", "Order"],
    ["cert-manager", "Order"],
  ])("%j finds %s first", (text, label) => {
    expect(searchItems(items, text)[0]?.label).toBe(label);
  });

  it("shows at most ten, for an empty search the first ten in order", () => {
    expect(searchItems(items, "").map((i) => i.label)).toEqual(items.slice(0, 10).map((i) => i.label));
    expect(searchItems(items, "s").length).toBe(10);
    expect(searchItems(items, "zzzz")).toEqual([]);
  });

  it.each([
    [0, 10, "ArrowDown", 1],
    [9, 10, "ArrowDown", 0],
    [0, 10, "ArrowUp", 9],
    [0, 10, "PageDown", 8],
    [5, 10, "PageDown", 9],
    [9, 10, "PageUp", 1],
    [3, 10, "PageUp", 0],
    [0, 0, "ArrowDown", 0],
    [2, 3, "Enter", 2],
  ])("from %i of %i, %s selects %i", (from, count, key, want) => {
    expect(moveSelection(from, count, key)).toBe(want);
  });

  it("browses items with a kind only", () => {
    expect(canBrowse(items.find((i) => i.label === "Pods"))).toBe(true);
    expect(canBrowse(items.find((i) => i.label === "Events"))).toBe(true);
    expect(canBrowse(items[0])).toBe(false);
    expect(canBrowse(items.find((i) => i.label === "Order"))).toBe(true);
  });
});
