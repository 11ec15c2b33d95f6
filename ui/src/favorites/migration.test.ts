import { describe, expect, it } from "vitest";
import { keys } from "../state/keys";
import { migrateFavorites } from "./migration";

function storageWith(value: string) {
  const data = new Map<string, string>([[keys.favorites, value]]);
  let writes = 0;
  return {
    data,
    writes: () => writes,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => {
      writes++;
      data.set(k, v);
    },
    removeItem: (k: string) => void data.delete(k),
  };
}

describe("favourites of the older path forms", () => {
  it.each([
    ["pod", "v1/Pod"],
    ["/builtin/pod/prod/default/web-0", "v1/Pod/prod/default/web-0"],
    ["custom/example.com/v1/namespaced/Widget/prod/ns1/w1", "example.com/v1/Widget/prod/ns1/w1"],
    ["/helm/v1/Release/c/ns/sh.helm.release.v1.web.v3", "helm/v1/Release/c/ns/web"],
  ])("%s becomes %s", (path, want) => {
    const s = storageWith(JSON.stringify([{ label: "x", path }, { label: "kept", path: "/v1/Service" }]));
    migrateFavorites(s);
    expect(JSON.parse(s.data.get(keys.favorites)!)).toEqual([{ label: "x", path: want }, { label: "kept", path: "/v1/Service" }]);
  });

  it.each([
    ["current paths", JSON.stringify([{ label: "Pods", path: "v1/Pod" }, { label: "o", path: "/v1/Pod/c/ns/p" }])],
    ["a value that is no list", JSON.stringify({ path: "pod" })],
    ["unreadable text", "[{"],
  ])("leaves %s unwritten", (_, value) => {
    const s = storageWith(value);
    migrateFavorites(s);
    expect(s.writes()).toBe(0);
    expect(s.data.get(keys.favorites)).toBe(value);
  });
});
