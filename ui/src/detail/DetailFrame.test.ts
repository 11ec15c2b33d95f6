import { describe, expect, it } from "vitest";
import { framePhase, notFoundTexts, windowTitleOf } from "./frameContent";
import { overviewBlocks } from "./overviewBlocks";
import type { WatchedObject } from "../watch/types";

describe("detail frame", () => {
  it.each([
    [true, false, false, "spinner"],
    [true, false, true, "spinner"],
    [false, false, false, "not-found"],
    [false, false, true, "failure"],
    [true, true, false, "page"],
    [false, true, true, "page"],
  ] as const)("loading %s, object %s, error %s: %s", (loading, object, error, phase) => {
    expect(framePhase(loading, object, error)).toBe(phase);
  });

  it("words the titles and the not-found page", () => {
    const web = { context: "fake-token", apiVersion: "apps/v1", kind: "Deployment", namespace: "default", name: "web" };
    expect(windowTitleOf(web)).toBe("default/web — Deployment — fake-token");
    expect(notFoundTexts(web)).toEqual({
      heading: "Deployment web not found in default namespace.",
      text: "This deployment does not exist or may have been deleted.",
    });
    const node = { context: "c", apiVersion: "v1", kind: "Node", name: "n1" };
    expect(windowTitleOf(node)).toBe("n1 — Node — c");
    expect(notFoundTexts(node).heading).toBe("Node n1 not found.");
  });

  it("splits an object into Spec, Status and Data blocks", () => {
    const titles = (o: WatchedObject) => overviewBlocks(o).map((b) => b.title);
    expect(titles({ apiVersion: "v1", kind: "X", metadata: {}, headers: { context: "c" }, spec: { a: 1 }, status: {} })).toEqual(["Spec"]);
    expect(titles({ kind: "ConfigMap", metadata: {}, data: { a: "1" }, binaryData: {} })).toEqual(["Data"]);
    expect(overviewBlocks({ kind: "ConfigMap", data: { a: "1" }, immutable: true })[0].value).toEqual({ data: { a: "1" }, immutable: true });
  });
});
