import { describe, expect, it } from "vitest";
import { schemaLines } from "./schema";

describe("schemaLines", () => {
  it.each([
    { case: "a typed leaf", schema: { type: "integer", description: "How many" }, want: { type: "integer", color: "integer", description: "How many" } },
    { case: "no type", schema: {}, want: { type: "unknown", color: "other" } },
    { case: "an odd type", schema: { type: "number" }, want: { type: "number", color: "other" } },
    { case: "an array of strings takes the items' description", schema: { type: "array", description: "own", items: { type: "string", description: "each" } }, want: { type: "string[]", color: "array", description: "each" } },
    { case: "an array whose items have no description keeps its own", schema: { type: "array", description: "own", items: { type: "string" } }, want: { type: "string[]", description: "own" } },
    { case: "an array of untyped items", schema: { type: "array", items: {} }, want: { type: "array", color: "array" } },
    { case: "an object without properties has no children", schema: { type: "object", properties: {} }, want: { type: "object" }, leaf: true },
    { case: "an object with properties opens", schema: { type: "object", properties: { size: { type: "integer" } } }, want: { children: { size: { type: "integer" } } } },
    { case: "an array of objects opens to the items' properties", schema: { type: "array", items: { type: "object", properties: { name: { type: "string" } } } }, want: { type: "object[]", children: { name: { type: "string" } } } },
  ])("$case", ({ schema, want, leaf }: { schema: unknown; want: object; leaf?: boolean }) => {
    const line = schemaLines({ p: schema })[0];
    expect(line).toMatchObject({ key: "p", ...want });
    if (leaf) expect(line.children).toBeUndefined();
  });

  it("keeps the schema's order and survives what is not a schema", () => {
    expect(schemaLines({ b: { type: "string" }, a: null }).map((l) => [l.key, l.type])).toEqual([["b", "string"], ["a", "unknown"]]);
    expect(schemaLines(undefined)).toEqual([]);
    expect(schemaLines([1, 2])).toEqual([]);
  });
});
