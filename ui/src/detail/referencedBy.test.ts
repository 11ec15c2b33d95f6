import { describe, expect, it } from "vitest";
import { filterEntries, groupEntries, groupReferences, orderEntries, type ReferringEntry } from "./referencedBy";

const e = (name: string, created: string, status?: string, kind = "Pod"): ReferringEntry => ({
  apiVersion: "v1", kind, context: "c", namespace: "default", name, status, creationTimestamp: created,
});

describe("referenced by", () => {
  it("puts completed entries last and the others newest first", () => {
    const ordered = orderEntries([
      e("old", "2024-01-01T00:00:00Z", "Running"),
      e("done-new", "2024-03-01T00:00:00Z", "Completed"),
      e("new", "2024-02-01T00:00:00Z", "Running"),
      e("done-old", "2023-01-01T00:00:00Z", "Completed"),
    ]);
    expect(ordered.map((x) => x.name)).toEqual(["new", "old", "done-new", "done-old"]);
  });

  it("keeps one entry per object and groups by kind", () => {
    const groups = groupEntries([e("a", ""), e("b", "", undefined, "Deployment"), e("a", "")]);
    expect([...groups.entries()].map(([k, v]) => [k, v.map((x) => x.name)])).toEqual([["Pod", ["a"]], ["Deployment", ["b"]]]);
  });

  it("filters by a case-insensitive part of the name", () => {
    expect(filterEntries([e("Web-1", ""), e("db", "")], " WEB ").map((x) => x.name)).toEqual(["Web-1"]);
  });

  it("groups references by their group, else by kind", () => {
    const ref = (kind: string, name: string, group?: string) => ({ kind, name, apiVersion: "v1", namespace: "n", context: "c", group });
    const groups = groupReferences([ref("Secret", "a"), ref("Secret", "pull", "Pull Secret"), ref("ConfigMap", "b")]);
    expect([...groups.keys()]).toEqual(["Secret", "Pull Secret", "ConfigMap"]);
  });
});
