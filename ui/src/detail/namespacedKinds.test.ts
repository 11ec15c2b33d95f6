import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";

vi.mock("../command/logging", () => ({ logError: () => {}, logInfo: () => {} }));

import { keys } from "../state/keys";
import { createCustomResources } from "../customresources/useCustomResources";
import { customNamespacedKinds, isNamespacedKind, namespacedKinds } from "./namespacedKinds";

const entry = (kind: string, scope: string) => ({ version: "v1", kind, scope, name: `${kind.toLowerCase()}s.example.com`, columns: [] });
const stored = (catalogue: unknown) => {
  const data = new Map([[keys.contextCrds("k"), JSON.stringify(catalogue)]]);
  return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), removeItem: (k: string) => void data.delete(k) };
};

describe("namespaced kinds", () => {
  it("adds the catalogue's namespaced kinds once it has loaded, and only then", async () => {
    const catalogue = { "example.com": [entry("Widget", "Namespaced"), entry("Cluster", "Cluster")] };
    let answer: (v: unknown) => void = () => {};
    const custom = createRoot(() => createCustomResources(() => ["k"], { storage: stored(catalogue), listCrds: () => new Promise((r) => (answer = r)) }));
    const now = () => customNamespacedKinds(custom.customApiGroups(), custom.loading() || custom.failed());
    expect(now()).toEqual([]);
    answer(catalogue);
    await vi.waitFor(() => expect(custom.loading()).toBe(false));
    expect(now()).toEqual(["Widget"]);
    expect(isNamespacedKind("Widget", now())).toBe(true);
    expect(isNamespacedKind("Cluster", now())).toBe(false);
    expect(namespacedKinds(now()).slice(-2)).toEqual(["CSIStorageCapacity", "Widget"]);
  });

  it("keeps to the built-in kinds when every context's answer failed, stored kinds or not", async () => {
    const catalogue = { "example.com": [entry("Widget", "Namespaced")] };
    const custom = createRoot(() => createCustomResources(() => ["k"], { storage: stored(catalogue), listCrds: () => Promise.reject(new Error("down")) }));
    await vi.waitFor(() => expect(custom.loading()).toBe(false));
    expect(custom.failed()).toBe(true);
    expect(custom.customApiGroups()["example.com"]).toHaveLength(1);
    expect(customNamespacedKinds(custom.customApiGroups(), custom.loading() || custom.failed())).toEqual([]);
  });
});
