import { describe, expect, it, vi } from "vitest";
import { openDiskCache, NOT_READY, type DiskCache } from "./diskCache";
import { isUpdateSnoozed, keys, readConnectedContexts, readJsonOrRemove, readTableSort, writeConnectedContexts } from "./keys";
import { persistedObject, persistedToggle, persistedValue } from "./persisted";
import { createMemoryStore, type KeyValueStore } from "./store";

async function opened(store: KeyValueStore): Promise<DiskCache> {
  const cache = openDiskCache(async () => store);
  await cache.onReady;
  return cache;
}

describe("diskCache", () => {
  it("refuses every operation before it is ready", () => {
    const cache = openDiskCache(async () => createMemoryStore());
    for (const op of [
      () => cache.getItem("k"),
      () => cache.setItem("k", "v"),
      () => cache.removeItem("k"),
      () => cache.clear(),
    ])
      expect(op).toThrow(NOT_READY);
  });

  it("shows one window's write in another window's mirror through the store's notices", async () => {
    const store = createMemoryStore({ [keys.zoom]: "18", other: "x" });
    const a = await opened(store);
    const b = await opened(store);
    expect(b.getItem(keys.zoom)).toBe("18");
    await a.setItem(keys.zoom, "20");
    await a.removeItem("other");
    expect(b.getItem(keys.zoom)).toBe("20");
    expect(b.getItem("other")).toBeUndefined();
  });

  it("starts every default in a new window after a clear", async () => {
    const store = createMemoryStore({ [keys.zoom]: "18", [keys.favorites]: "[]" });
    await (await opened(store)).clear();
    const next = await opened(store);
    expect(next.getItem(keys.zoom)).toBeUndefined();
    expect(persistedValue(keys.zoom, 16, next)[0]()).toBe(16);
  });

  it("is ready with an empty mirror when the store cannot be opened, and keeps writes in the mirror", async () => {
    const cache = openDiskCache(() => Promise.reject(new Error("no store")));
    await cache.onReady;
    expect(cache.getItem("k")).toBeUndefined();
    await cache.setItem("k", "v");
    expect(cache.getItem("k")).toBe("v");
  });

  it("lays a change heard while the entries load over them", async () => {
    const store = createMemoryStore({ k: "old" });
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const cache = openDiskCache(async () => ({
      ...store,
      entries: async () => {
        const snapshot = await store.entries();
        await gate;
        return snapshot;
      },
    }));
    await Promise.resolve();
    await store.set("k", "new");
    release();
    await cache.onReady;
    expect(cache.getItem("k")).toBe("new");
  });

  it("mirrors only text values", async () => {
    const store = createMemoryStore();
    const cache = await opened(store);
    await store.set("n", 5 as unknown as string);
    expect(cache.getItem("n")).toBeUndefined();
  });
});

describe("persisted values", () => {
  it("stores text raw and anything else as JSON, and removes the key when set to nothing", async () => {
    const store = createMemoryStore({ [keys.zoom]: "18", [keys.sidebarWidth]: "12rem" });
    const cache = await opened(store);
    const [zoom, setZoom] = persistedValue(keys.zoom, 16, cache);
    const [width, setWidth] = persistedValue(keys.sidebarWidth, "10rem", cache);
    expect([zoom(), width()]).toEqual([18, "12rem"]);
    setZoom(20);
    setWidth("8rem");
    await Promise.resolve();
    expect([cache.getItem(keys.zoom), cache.getItem(keys.sidebarWidth)]).toEqual(["20", "8rem"]);
    setZoom(undefined);
    await Promise.resolve();
    expect(zoom()).toBe(16);
    expect(cache.getItem(keys.zoom)).toBeUndefined();
  });

  it("keeps the default when the stored text is not JSON", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const cache = await opened(createMemoryStore({ [keys.zoom]: "large" }));
    expect(persistedValue(keys.zoom, 16, cache)[0]()).toBe(16);
    warn.mockRestore();
  });

  it("replaces an object default whole and toggles booleans", async () => {
    const cache = await opened(createMemoryStore({ [keys.workloadsOverviewSettings]: '{"name":"x"}' }));
    const [settings] = persistedObject(keys.workloadsOverviewSettings, { name: "limit-95", value: 95 }, cache);
    expect(settings()).toEqual({ name: "x" });
    const wrap = persistedToggle(keys.logViewerLineWrap, true, cache);
    wrap.toggle();
    await Promise.resolve();
    expect([wrap.value(), cache.getItem(keys.logViewerLineWrap)]).toEqual([false, "false"]);
  });
});

describe("validated keys", () => {
  it.each([
    ['["a","","a","b",3]', ["a", "b"], true],
    ['{"a":1}', [], false],
    ["not json", [], false],
  ])("connected contexts %s read as %j", async (raw, names, kept) => {
    const cache = await opened(createMemoryStore({ [keys.connectedContexts]: raw }));
    expect(readConnectedContexts(cache)).toEqual(names);
    await Promise.resolve();
    expect(cache.getItem(keys.connectedContexts) !== undefined).toBe(kept);
  });

  it("writes connected contexts without empty names or repeats", async () => {
    const cache = await opened(createMemoryStore());
    await writeConnectedContexts(cache, ["b", "", "b", "a"]);
    expect(cache.getItem(keys.connectedContexts)).toBe('["b","a"]');
  });

  it("snoozes the update notice only until a later time", async () => {
    const cache = await opened(createMemoryStore({ [keys.updateSnoozeUntil]: "1000" }));
    expect(isUpdateSnoozed(cache, 999)).toBe(true);
    expect(isUpdateSnoozed(cache, 1000)).toBe(false);
    await cache.setItem(keys.updateSnoozeUntil, "soon");
    expect(isUpdateSnoozed(cache, 0)).toBe(false);
  });

  it("uses a stored sort only with both fields, and drops unreadable namespace lists", async () => {
    const cache = await opened(
      createMemoryStore({
        [keys.tableSort("Pods")]: '{"by":"age","dir":"asc"}',
        [keys.tableSort("Nodes")]: '{"by":"age"}',
        [keys.contextNamespaces("prod")]: "[oops",
      }),
    );
    expect(keys.tableSort("Pods")).toBe("table.pods.sort");
    expect(readTableSort(cache, "Pods")).toEqual({ by: "age", dir: "asc" });
    expect(readTableSort(cache, "Nodes")).toBeUndefined();
    expect(readJsonOrRemove(cache, keys.contextNamespaces("prod"))).toBeUndefined();
    await Promise.resolve();
    expect(cache.getItem(keys.contextNamespaces("prod"))).toBeUndefined();
  });
});
