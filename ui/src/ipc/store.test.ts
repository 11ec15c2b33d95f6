import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openDiskCache, type DiskCache } from "../state/diskCache";
import { setTransport, STORE_CHANGE_EVENT } from ".";
import { FakeTransport } from "./fakeTransport";

// The store facility as the native side answers it: one file's values by resource id.
function storeFacility(fake: FakeTransport, initial: Record<string, unknown>) {
  const data = new Map(Object.entries(initial));
  Object.assign(fake.answers, {
    "plugin:store|load": () => 7,
    "plugin:store|entries": () => [...data.entries()],
    "plugin:store|set": ({ key, value }: Record<string, unknown>) => void data.set(key as string, value),
    "plugin:store|delete": ({ key }: Record<string, unknown>) => data.delete(key as string),
    "plugin:store|clear": () => void data.clear(),
    "plugin:event|emit": () => null,
    "plugin:log|log": () => null,
  });
  return data;
}

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport("main");
  setTransport(fake);
});
afterEach(() => setTransport(undefined));

async function opened(): Promise<DiskCache> {
  const cache = openDiskCache();
  await cache.onReady;
  return cache;
}

const notice = (payload: Record<string, unknown>) => fake.emit(STORE_CHANGE_EVENT, "", { path: "./cache.json", ...payload });

describe("disk cache on the store facility", () => {
  it("opens cache.json with autosave after 1000 ms and mirrors its text entries", async () => {
    storeFacility(fake, { "app.zoom": "18", n: 5 });
    const cache = await opened();
    expect(fake.called("plugin:store|load")).toEqual([{ path: "./cache.json", options: { defaults: {}, autoSave: 1000 } }]);
    expect(fake.called("plugin:store|entries")).toEqual([{ rid: 7 }]);
    expect([cache.getItem("app.zoom"), cache.getItem("n")]).toEqual(["18", undefined]);
  });

  it("writes through the store, follows its own write once taken, and tells the other windows", async () => {
    const data = storeFacility(fake, { gone: "x" });
    const cache = await opened();
    await cache.setItem("app.zoom", "20");
    await cache.removeItem("gone");
    expect(Object.fromEntries(data)).toEqual({ "app.zoom": "20" });
    expect(cache.getItem("app.zoom")).toBe("20");
    expect(cache.getItem("gone")).toBeUndefined();
    expect(fake.called("plugin:event|emit")).toEqual([
      { event: STORE_CHANGE_EVENT, payload: { source: "main", path: "./cache.json", key: "app.zoom", value: "20", exists: true } },
      { event: STORE_CHANGE_EVENT, payload: { source: "main", path: "./cache.json", key: "gone", exists: false } },
    ]);
    await cache.clear();
    expect([data.size, cache.getItem("app.zoom")]).toEqual([0, undefined]);
  });

  it("follows another window's changes of the same file only", async () => {
    storeFacility(fake, { a: "1", b: "2" });
    const cache = await opened();
    notice({ source: "main-x", key: "a", value: "10", exists: true });
    notice({ source: "main-x", key: "b", exists: false });
    notice({ source: "main-x", path: "./other.json", key: "c", value: "3", exists: true });
    notice({ source: "main", key: "a", value: "stale echo", exists: true });
    expect([cache.getItem("a"), cache.getItem("b"), cache.getItem("c")]).toEqual(["10", undefined, undefined]);
    notice({ source: "main-x", cleared: true });
    expect(cache.getItem("a")).toBeUndefined();
  });

  it("keeps the previous value when the store refuses a write, and the refusal reaches the caller", async () => {
    storeFacility(fake, { k: "old" });
    fake.answers["plugin:store|set"] = () => {
      throw "cannot write the store";
    };
    const cache = await opened();
    await expect(cache.setItem("k", "new")).rejects.toBe("cannot write the store");
    expect(cache.getItem("k")).toBe("old");
    expect(fake.called("plugin:event|emit")).toEqual([]);
  });

  it("reads a write of its own as written while the store has not taken it, and the stored value again once it refuses", async () => {
    storeFacility(fake, { open: "false", gone: "x" });
    const answers: (() => void)[] = [];
    const slow = (fail: boolean) => () =>
      new Promise<void>((resolve, reject) => answers.push(() => (fail ? reject("cannot write the store") : resolve())));
    fake.answers["plugin:store|set"] = slow(false);
    fake.answers["plugin:store|delete"] = slow(false);
    const cache = await opened();
    const first = cache.setItem("open", "true");
    const second = cache.setItem("open", "false");
    const removed = cache.removeItem("gone");
    expect([cache.getItem("open"), cache.getItem("gone")]).toEqual(["false", undefined]);
    answers.shift()!();
    await first;
    expect(cache.getItem("open")).toBe("false");
    answers.shift()!();
    answers.shift()!();
    await Promise.all([second, removed]);
    expect([cache.getItem("open"), cache.getItem("gone")]).toEqual(["false", undefined]);

    fake.answers["plugin:store|set"] = slow(true);
    const refused = cache.setItem("open", "true");
    expect(cache.getItem("open")).toBe("true");
    answers.shift()!();
    await expect(refused).rejects.toBe("cannot write the store");
    expect(cache.getItem("open")).toBe("false");
  });

  it("is ready with an empty mirror and logs why when the store cannot be opened", async () => {
    storeFacility(fake, { k: "v" });
    fake.answers["plugin:store|load"] = () => {
      throw "store path is outside the application data directory";
    };
    const cache = await opened();
    expect(cache.getItem("k")).toBeUndefined();
    await cache.setItem("k", "mirror only");
    expect(cache.getItem("k")).toBe("mirror only");
    expect(fake.called("plugin:store|set")).toEqual([]);
    expect(fake.called("plugin:log|log")).toMatchObject([
      { level: "error", message: "Failed to initialize disk cache: store path is outside the application data directory" },
    ]);
  });
});
