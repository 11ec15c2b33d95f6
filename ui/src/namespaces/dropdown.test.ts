import { describe, expect, it } from "vitest";
import { dropdownView, fuzzyMatches, PAGE_SIZE, selectionLabel } from "./dropdown";

const names = (v: ReturnType<typeof dropdownView>) => v.entries.map((e) => (e.type === "namespace" ? e.name : e.type));

describe("namespace drop-down", () => {
  it("starts with All namespaces, then those selected at opening, then the rest alphabetically", () => {
    expect(names(dropdownView(["web", "kube-system", "default", "team-1"], ["web", "ghost"], "", 1))).toEqual([
      "all",
      "web",
      "ghost",
      "default",
      "kube-system",
      "team-1",
    ]);
  });

  it("pages by a hundred, counting what is left", () => {
    const many = Array.from({ length: 2000 }, (_, i) => `team-${String(i).padStart(4, "0")}`);
    const first = dropdownView(many, [], "", 1);
    expect(first.entries.length).toBe(PAGE_SIZE + 1);
    expect(first.more).toBe(1900);
    expect(dropdownView(many, [], "", 2).more).toBe(1800);
    // Typing: every match is kept, far more than the library's default ten.
    const typed = dropdownView(many, [], "team", 1);
    expect(typed.entries[0]).toEqual({ type: "matching", names: expect.any(Array) });
    expect((typed.entries[0] as { names: string[] }).names.length).toBe(2000);
    expect(typed.more).toBe(1900);
  });

  it("matches loosely in score order; nothing matching says so", () => {
    const known = ["web", "team-1", "team-22", "inactive-archive"];
    expect(fuzzyMatches("team", known).sort()).toEqual(["team-1", "team-22"]);
    expect(fuzzyMatches("tm2", known)).toEqual(["team-22"]);
    expect(fuzzyMatches("t1", ["team-1", "a-very-long-unrelated-namespace-name-with-t-and-1"])[0]).toBe("team-1");
    expect(dropdownView(known, [], "ghost", 1)).toEqual({ entries: [], more: 0, noMatch: true });
  });

  it.each([
    [[], ""],
    [["web"], "web"],
    [["web", "api"], "2 namespaces"],
  ])("the input shows %j as %j", (selected, text) => {
    expect(selectionLabel(selected)).toBe(text);
  });
});
