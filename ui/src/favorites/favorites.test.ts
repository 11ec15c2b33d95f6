import { describe, expect, it } from "vitest";
import { keys } from "../state/keys";
import { createFavorites } from "./favorites";

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: async (k: string, v: string) => void data.set(k, v),
    removeItem: async (k: string) => void data.delete(k),
  };
}

describe("favorites", () => {
  it("adds at the front, removes by path and stores the list", () => {
    const storage = memoryStorage({ [keys.favorites]: JSON.stringify([{ label: "old", path: "/v1/Pod" }]) });
    const f = createFavorites(storage);
    f.toggleFavorite("web", "/apps/v1/Deployment/c/default/web");
    expect(f.favorites().map((x) => x.label)).toEqual(["web", "old"]);
    expect(f.isFavorite("/apps/v1/Deployment/c/default/web")).toBe(true);
    f.toggleFavorite("ignored", "/v1/Pod");
    expect(JSON.parse(storage.data.get(keys.favorites)!)).toEqual([{ label: "web", path: "/apps/v1/Deployment/c/default/web" }]);
  });

  it("ignores a stored value that is not a list of favourites", () => {
    const f = createFavorites(memoryStorage({ [keys.favorites]: JSON.stringify([{ label: 1 }, { label: "a", path: "/x" }]) }));
    expect(f.favorites()).toEqual([{ label: "a", path: "/x" }]);
  });
});

describe("favourites order", () => {
  const stored = (paths: string[]) => memoryStorage({ [keys.favorites]: JSON.stringify(paths.map((p) => ({ label: p, path: p }))) });

  it("shows the newest first and removes on a second toggle", () => {
    const f = createFavorites(memoryStorage());
    f.toggleFavorite("Pods", "v1/Pod");
    f.toggleFavorite("Services", "v1/Service");
    expect(f.favorites().map((x) => x.label)).toEqual(["Services", "Pods"]);
    f.toggleFavorite("Pods", "v1/Pod");
    expect(f.favorites().map((x) => x.label)).toEqual(["Services"]);
  });

  it.each([
    ["a", "c", ["b", "c", "a", "d"]],
    ["d", "b", ["a", "d", "b", "c"]],
    ["b", "b", ["a", "b", "c", "d"]],
    ["x", "b", ["a", "b", "c", "d"]],
  ])("moving %s onto %s gives %j", (from, to, want) => {
    const storage = stored(["a", "b", "c", "d"]);
    createFavorites(storage).reorder(from, to);
    expect(JSON.parse(storage.data.get(keys.favorites)!).map((x: { path: string }) => x.path)).toEqual(want);
  });
});
