import { describe, expect, it } from "vitest";
import { containerUnion, initialContainers, logFont, sinceLabel, storeContainers, type ViewerPod } from "./viewerSettings";

const pod = (name: string, containers: [string, "init" | "container"][]): ViewerPod => ({
  context: "kind",
  namespace: "default",
  name,
  containers: containers.map(([n, type]) => ({ name: n, type })),
});

function memory(initial?: string) {
  const map = new Map<string, string>(initial === undefined ? [] : [["logviewer.containers", initial]]);
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}

describe("container selection", () => {
  const pods = [
    pod("a", [["app", "container"], ["init", "init"]]),
    pod("b", [["sidecar", "container"], ["app", "container"]]),
  ];

  it("lists init containers first, then containers by first appearance", () => {
    expect(containerUnion(pods).map((c) => c.name)).toEqual(["init", "app", "sidecar"]);
  });

  it.each([
    [undefined, ["app", "sidecar"]],
    ['{"sidecar": false, "init": true}', ["init", "app"]],
    ["not json", ["app", "sidecar"]],
    ["[true]", ["app", "sidecar"]],
  ])("stored %s selects %j", (stored, selected) => {
    expect([...initialContainers(containerUnion(pods), memory(stored))].sort()).toEqual([...selected].sort());
  });

  it("always shows a single container, even an init container or one stored hidden", () => {
    expect([...initialContainers(containerUnion([pod("a", [["init", "init"]])]), memory('{"init": false}'))]).toEqual(["init"]);
  });

  it("writes every container's choice and keeps other names", () => {
    const storage = memory('{"other": true}');
    storeContainers(containerUnion(pods), new Set(["app"]), storage);
    expect(JSON.parse(storage.map.get("logviewer.containers")!)).toEqual({ other: true, init: false, app: true, sidecar: false });
    const refusing = { getItem: () => null, setItem: () => { throw new Error("quota"); } };
    expect(() => storeContainers(containerUnion(pods), new Set(), refusing)).not.toThrow();
  });
});

describe("viewer texts and font", () => {
  it.each([
    ["monospace", 12, 16, "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Liberation Mono', monospace", 12],
    ["", 12, 18, "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Liberation Mono', monospace", 14],
    ["JetBrains Mono", 13, 16, "'JetBrains Mono', monospace", 13],
  ])("%j %d at root %d", (family, size, root, stack, px) => {
    expect(logFont(family, size, root)).toEqual({ family: stack, px });
  });

  it.each([
    [300, false, "5m"],
    [0, false, "Tail"],
    [-1, false, "All"],
    [42, false, "Tail"],
    [300, true, "Previous"],
  ])("since %d, previous %s reads %j", (since, previous, label) => {
    expect(sinceLabel(since, previous)).toBe(label);
  });
});
