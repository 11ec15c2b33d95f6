import { describe, expect, it } from "vitest";
import { keepUnchanged, pickerEntries } from "./pickerEntries";
import type { ContextEntry } from "./list";

const ctx = (name: string, tags: string[] = []): ContextEntry =>
  ({ name, cluster: name, extension: { tags } }) as unknown as ContextEntry;

describe("picker entries across a search", () => {
  it("keeps the very entry objects whose context and members did not change", () => {
    const a = ctx("a", ["prod"]);
    const b = ctx("b", ["prod"]);
    const c = ctx("c");
    const before = keepUnchanged([], pickerEntries([a, b, c]));
    const after = keepUnchanged(before, pickerEntries([a, c]));
    const byId = (list: typeof before, id: string) => list.find((e) => e.id === id);
    expect(byId(after, "a")).toBe(byId(before, "a"));
    expect(byId(after, "c")).toBe(byId(before, "c"));
    // The tag lost a member: a new entry.
    const tag = after.find((e) => e.tag === "prod");
    expect(tag).toBeDefined();
    expect(tag).not.toBe(before.find((e) => e.tag === "prod"));
    expect(tag!.members).toEqual([a]);
  });
});
