import { describe, expect, it, vi } from "vitest";
import { changesText, editState, notParsedText, PARSE_AND_PATCH, resultText } from "./yamlEdit";
import { toYaml } from "../editor/yamlText";

const base = { kind: "Deployment", spec: { replicas: 3 } };

describe("the YAML tab's edit state", () => {
  it("counts the changes of a parsed text and none for the base text", () => {
    expect(editState(base, toYaml(base))).toEqual({ kind: "patch", ops: [] });
    expect(editState(base, toYaml({ ...base, spec: { replicas: 5 } }))).toEqual({ kind: "patch", ops: [{ op: "replace", path: "/spec/replicas", value: 5 }] });
    expect(editState(base, "a: [").kind).toBe("invalid");
    expect([changesText(0), changesText(1), changesText(2)]).toEqual(["0 changes", "1 change", "2 changes"]);
  });

  it.each([
    ["an open flow sequence", "a: [", "Invalid YAML at line 1, column 5"],
    ["a nested mapping on a key's line", "kind: Pod\nspec: a: 1\n", "Invalid YAML at line 2, column 7"],
    ["a duplicate key", "a: 1\na: 2\n", "Invalid YAML at line 2, column 1"],
  ])("says where %s stops parsing", (_, text, said) => {
    const state = editState(base, text);
    expect(state.kind).toBe("invalid");
    expect(notParsedText((state as { at?: { line: number; column: number } }).at)).toBe(said);
  });

  it("previews a whole-document replacement as the new text", () => {
    const state = editState(base, "42\n");
    expect(state).toEqual({ kind: "patch", ops: [{ op: "replace", path: "", value: 42 }] });
    expect(resultText(base, (state as { kind: "patch"; ops: never[] }).ops, "42\n")).toBe("42\n");
    expect(resultText(base, [{ op: "replace", path: "/spec/replicas", value: 4 }], "")).toBe(toYaml({ kind: "Deployment", spec: { replicas: 4 } }));
  });

  it("times each parse and patch as a measure and leaves the timeline empty", () => {
    const measured: { name: string; detail: unknown }[] = [];
    const original = performance.measure.bind(performance);
    const measure = vi.spyOn(performance, "measure").mockImplementation((name, options) => {
      const entry = original(name, options as PerformanceMeasureOptions);
      measured.push({ name, detail: entry.detail });
      return entry;
    });
    try {
      const text = toYaml({ ...base, spec: { replicas: 5 } });
      expect(editState(base, text).kind).toBe("patch");
      expect(editState(base, "a: [").kind).toBe("invalid");
      expect(measured).toEqual([
        { name: PARSE_AND_PATCH, detail: { length: text.length } },
        { name: PARSE_AND_PATCH, detail: { length: 4 } },
      ]);
      expect(performance.getEntriesByName(PARSE_AND_PATCH)).toEqual([]);
      expect(performance.getEntriesByType("mark").filter((m) => m.name.startsWith(PARSE_AND_PATCH))).toEqual([]);
    } finally {
      measure.mockRestore();
    }
  });
});
