import { describe, expect, it } from "vitest";
import {
  addQuantities,
  divideRoundingUp,
  formatCpu,
  formatMemory,
  parseQuantity,
  quantityAmount,
  quantityFraction,
  quantityText,
  roundHalfUp,
} from "./quantity";
import shared from "../../../tests/data/quantities.json";

// The table the native side's usage reader is held to as well.
const table = shared as { cases: { text: string; amount: number | null; cpu: number | null; memory: number | null }[] };
const orUndefined = (v: number | null) => v ?? undefined;

describe("parseQuantity", () => {
  it.each(table.cases)("$text reads as $amount, $cpu millicores and $memory KiB", (c) => {
    expect(quantityAmount(c.text)).toBe(orUndefined(c.amount));
    expect(parseQuantity("cpu", c.text)).toBe(orUndefined(c.cpu));
    expect(parseQuantity("memory", c.text)).toBe(orUndefined(c.memory));
  });

  it("memoises per resource: the same text means different amounts for cpu and memory", () => {
    expect(parseQuantity("cpu", "3")).toBe(3000);
    expect(parseQuantity("memory", "3072")).toBe(3);
    expect(parseQuantity("cpu", "3")).toBe(3000);
    expect(parseQuantity("cpu", "lots")).toBeUndefined();
    expect(parseQuantity("cpu", "lots")).toBeUndefined();
  });

  it("takes numbers as texts in the resource's own unit, and an absent amount as 0", () => {
    expect(parseQuantity("cpu", 2)).toBe(2000);
    expect(parseQuantity("memory", 4096)).toBe(4);
    expect(parseQuantity("cpu", undefined)).toBe(0);
    expect(parseQuantity("memory", null)).toBe(0);
    expect(quantityAmount(110)).toBe(110);
    expect(quantityAmount(Number.NaN)).toBeUndefined();
    expect(quantityAmount(undefined)).toBeUndefined();
  });

  it("totals are unknown as soon as one part is", () => {
    expect(addQuantities(1, 2)).toBe(3);
    expect(addQuantities(1, undefined)).toBeUndefined();
    expect(addQuantities(undefined, 2)).toBeUndefined();
  });
});

describe("exact quantities", () => {
  it.each([
    ["512Mi", "1", 536870912n],
    ["1.5", "1", 2n],
    ["1e3", "1k", 1n],
    ["2E", "1P", 2000n],
    ["100n", "1u", 1n],
    [".5Ki", "1", 512n],
    ["-1.5", "1", -1n],
  ])("%s / %s rounds up to %s", (a, b, out) => expect(divideRoundingUp(quantityFraction(a)!, quantityFraction(b)!)).toBe(out));

  it.each(["", "abc", "1Q", "1e999", "1.2.3", "Mi"])("%j is not a quantity", (t) => expect(quantityFraction(t)).toBeUndefined());
});

describe("format", () => {
  it.each([
    [250, "250m"],
    [9999, "9999m"],
    [12_000, "12"],
    [12_345, "12.3"],
    [12_350, "12.4"],
    [1_500_000, "1.5k"],
    [1_234_567, "1.23k"],
  ])("cpu %d millicores reads %s", (m, text) => {
    expect(quantityText("cpu", m)).toBe(text);
  });

  it.each([
    [512 * 1024, "512Mi"],
    [1000 * 1024, "1000Mi"],
    [1536 * 1024, "1.5Gi"],
    [150 * 1048576, "150Gi"],
    [123.45 * 1048576, "123.5Gi"],
    [2 * 1073741824, "2Ti"],
    [0, "0Mi"],
  ])("memory %d KiB reads %s", (k, text) => {
    expect(quantityText("memory", k)).toBe(text);
  });

  it("keeps value and unit apart so the unit can be drawn on its own", () => {
    expect(formatCpu(250)).toEqual({ value: "250", unit: "m" });
    expect(formatCpu(12_000)).toEqual({ value: "12", unit: "" });
    expect(formatMemory(1536 * 1024)).toEqual({ value: "1.5", unit: "Gi" });
  });

  it.each([
    [1.005, 2, 1.01],
    [1.0049, 2, 1],
    [2.5, 0, 3],
    [0.125, 2, 0.13],
    [1.45, 1, 1.5],
  ])("rounds %d to %d decimals half up: %d", (value, decimals, expected) => {
    expect(roundHalfUp(value, decimals)).toBe(expected);
  });
});
