import { beforeEach, describe, expect, it } from "vitest";
import { baseRow, identityConverter, registerCatalogueConverter, registerFallbackConverter, registerRowConverter, rowConverter } from "./converters";
import { ResourceCache, resourceCache } from "./resourceCache";
import type { WatchedObject } from "./types";

registerRowConverter("v1", "Pod", (base, object, previous) => ({
  ...base,
  phase: (object.status as { phase?: string } | undefined)?.phase ?? "",
  seen: ((previous?.seen as number | undefined) ?? 0) + 1,
}));
registerRowConverter("v1", "Pod", identityConverter);

function pod(context: string, namespace: string, name: string, uid: string, extra: Partial<WatchedObject> = {}): WatchedObject {
  return {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { name, namespace, uid, resourceVersion: "1", labels: { app: name.split("-")[0] } },
    status: { phase: "Running" },
    headers: { context },
    ...extra,
  };
}

const ref = (context: string, namespace: string, name: string) => ({ context, apiVersion: "v1", kind: "Pod", namespace, name });

describe("converters", () => {
  it("keeps the first registration and names the missing kind", () => {
    expect(rowConverter("v1", "Pod")).not.toBe(identityConverter);
    expect(() => rowConverter("apps/v1", "Nope")).toThrow("No converter registered for GVK apps/v1.Nope");
  });

  it("lets a kind's own converter win over the catalogue's, even registered after it, and the catalogue's over a fallback", () => {
    const own: typeof identityConverter = (base) => ({ ...base, own: true });
    const catalogue: typeof identityConverter = (base) => ({ ...base, catalogue: true });
    registerFallbackConverter("example.io/v1", "Widget", identityConverter);
    registerCatalogueConverter("example.io/v1", "Widget", catalogue);
    expect(rowConverter("example.io/v1", "Widget")).toBe(catalogue);
    registerRowConverter("example.io/v1", "Widget", own);
    expect(rowConverter("example.io/v1", "Widget")).toBe(own);
  });

  it("fills the base row, with the owner and the metrics sums", () => {
    const row = baseRow({
      metadata: { name: "a", ownerReferences: [{ kind: "ReplicaSet", uid: "r1" }, { kind: "Job", uid: "j" }] },
      headers: { context: "c", metrics: { app: { cpuUsage: 250, memoryUsage: 1024 }, side: { cpuUsage: 5, memoryUsage: 6 } } },
    });
    expect(row).toEqual({
      context: "c", name: "a", namespace: "", resourceVersion: "", creationTimestamp: "", uid: "",
      owner: "ReplicaSet:r1", cpuUsage: 255, memoryUsage: 1030, labels: {}, annotations: {},
    });
    expect("owner" in baseRow({ metadata: {} })).toBe(false);
    expect("cpuUsage" in baseRow({ metadata: {} })).toBe(false);
  });
});

describe("ResourceCache", () => {
  let cache: ResourceCache;
  beforeEach(() => {
    cache = new ResourceCache();
    cache.add(pod("east", "team-a", "web-1", "u1"));
    cache.add(pod("east", "team-b", "web-2", "u2", { status: { phase: "Pending" } }));
    cache.add(pod("east", "team-b", "db-1", "u3"));
    cache.add(pod("west", "team-a", "web-1", "u4"));
  });

  const names = (m: Map<string, { name: string }[]>) => Object.fromEntries([...m].map(([c, rows]) => [c, rows.map((r) => r.name).sort()]));
  const base = { apiVersion: "v1", kind: "Pod" };

  it.each([
    ["every namespace", { contexts: ["east", "west", "north"], namespaces: [] }, { east: ["db-1", "web-1", "web-2"], west: ["web-1"], north: [] }],
    ["only the listed buckets", { contexts: ["east"], namespaces: ["team-b", "nope"] }, { east: ["db-1", "web-2"] }],
    ["one name", { contexts: ["east", "west"], namespaces: [], name: "web-1" }, { east: ["web-1"], west: ["web-1"] }],
    ["match labels", { contexts: ["east"], namespaces: [], labelSelector: { matchLabels: { app: "web" } } }, { east: ["web-1", "web-2"] }],
    ["label key absent", { contexts: ["east"], namespaces: [], labelSelector: { matchLabels: { tier: "" } } }, { east: [] }],
    ["field equal", { contexts: ["east"], namespaces: [], fieldSelector: [{ key: "status.phase", op: "=", value: "Pending" }] }, { east: ["web-2"] }],
    ["field different", { contexts: ["east"], namespaces: [], fieldSelector: [{ key: "metadata.name", op: "!=", value: "db-1" }] }, { east: ["web-1", "web-2"] }],
    ["custom filter on the row", { contexts: ["east"], namespaces: [], customFilter: (r: { namespace: string }) => r.namespace === "team-a" }, { east: ["web-1"] }],
  ])("query: %s", (_, q, expected) => {
    expect(names(cache.query({ ...base, ...q } as Parameters<ResourceCache["query"]>[0]))).toEqual(expected);
  });

  it("keeps the uid index in step when a name is taken over by a new uid", () => {
    const fresh = cache.add(pod("east", "team-a", "web-1", "u9"));
    expect(fresh.seen).toBe(1);
    // The old uid no longer finds anything; the new one does.
    expect(cache.removeByUID("east", "v1", "Pod", "u1")).toBeUndefined();
    expect(cache.removeByUID("east", "v1", "Pod", "u9")?.uid).toBe("u9");
    expect(cache.get(ref("east", "team-a", "web-1"))).toBeUndefined();
    expect(cache.removeByName(ref("east", "team-a", "web-1"))).toBeUndefined();
  });

  it("hands the previous row of the same uid to the converter", () => {
    expect(cache.add(pod("east", "team-b", "db-1", "u3")).seen).toBe(2);
  });

  it("stores metrics in the headers and recomputes the row's sums", () => {
    const row = cache.setMetrics(ref("west", "team-a", "web-1"), { app: { cpuUsage: 100, memoryUsage: 2048 } });
    expect(row).toMatchObject({ cpuUsage: 100, memoryUsage: 2048, phase: "Running" });
    expect(cache.get(ref("west", "team-a", "web-1"))?.headers).toEqual({ context: "west", metrics: { app: { cpuUsage: 100, memoryUsage: 2048 } } });
    expect(cache.row(ref("west", "team-a", "web-1"))).toBe(row);
    expect(cache.setMetrics(ref("west", "team-a", "gone"), {})).toBeUndefined();
  });

  it("empties both maps on reset", () => {
    cache.reset();
    expect(names(cache.query({ ...base, contexts: ["east"], namespaces: [] }))).toEqual({ east: [] });
    expect(cache.removeByUID("east", "v1", "Pod", "u2")).toBeUndefined();
  });

  it("is one cache per window, on the global", () => {
    expect(resourceCache()).toBe(globalThis.__tessaryn_resource_cache__);
    expect(resourceCache()).toBe(resourceCache());
  });
});
