import { describe, expect, it } from "vitest";
import { formatCpu, formatMemory, parseQuantity, quantityText, roundHalfUp } from "./quantity";

describe("parseQuantity", () => {
  it.each([
    ["cpu", "250m", 250],
    ["cpu", "2", 2000],
    ["cpu", "0.5", 500],
    ["cpu", "1k", 1_000_000],
    ["cpu", "1500000n", 2],
    ["cpu", "1n", 1],
    ["cpu", "2500u", 3],
    ["cpu", "", 0],
    ["cpu", "bogus", 0],
    ["memory", "1Ki", 1],
    ["memory", "512Mi", 524288],
    ["memory", "1.5Gi", 1572864],
    ["memory", "1Ti", 1073741824],
    ["memory", "1Pi", 1099511627776],
    ["memory", "1000k", 977],
    ["memory", "1000K", 977],
    ["memory", "1M", 977],
    ["memory", "1G", 976563],
    ["memory", "1T", 976562500],
    ["memory", "1P", 976562500000],
    ["memory", "2048", 2],
    ["memory", "1e6", 977],
    // milli-bytes, as a metrics server sends for some averages
    ["memory", "5000000m", 5],
    ["memory", "400000m", 0],
    ["memory", "", 0],
    ["memory", "12Xi", 0],
    // suffixes that name members every object inherits
    ["cpu", "1constructor", 0],
    ["memory", "1toString", 0],
  ] as const)("%s %s is %d", (resource, text, expected) => {
    expect(parseQuantity(resource, text)).toBe(expected);
  });

  it("memoises per resource: the same text means different amounts for cpu and memory", () => {
    expect(parseQuantity("cpu", "3")).toBe(3000);
    expect(parseQuantity("memory", "3072")).toBe(3);
    expect(parseQuantity("cpu", "3")).toBe(3000);
  });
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
