import { describe, expect, it } from "vitest";
import { RowGeometry, rowWindow } from "./rowGeometry";

// Rows 10 px high, every fifth 30 px.
const sized = (n: number) => {
  const g = new RowGeometry();
  g.reset(n, (i) => (i % 5 === 4 ? 30 : 10));
  return g;
};

describe("RowGeometry", () => {
  it("adds up heights as rows are appended and finds the row at an offset", () => {
    const g = sized(5);
    g.append(10, () => 10);
    expect([g.count, g.top(4), g.top(5), g.total()]).toEqual([10, 40, 70, 120]);
    expect([-5, 0, 9.9, 10, 45, 69, 70, 119, 500].map((y) => g.indexAt(y))).toEqual([0, 0, 0, 1, 4, 4, 5, 9, 9]);
  });

  it("moves the offsets after a changed height, and ignores changes under half a pixel", () => {
    const g = sized(10);
    expect(g.setHeight(2, 25)).toBe(true);
    expect(g.setHeight(7, 10.2)).toBe(false);
    expect(g.setHeight(12, 50)).toBe(false);
    expect([g.top(2), g.top(3), g.total(), g.indexAt(36)]).toEqual([20, 45, 155, 2]);
    g.append(11, () => 5);
    expect(g.total()).toBe(160);
  });
});

describe("rowWindow", () => {
  // 100 rows of 10 px: a 50 px viewport shows 5 of them.
  const g = new RowGeometry();
  g.reset(100, () => 10);
  it.each([
    ["in the middle, spare rows on both sides", 500, [46, 58]],
    ["at the start, those above go below", 0, [0, 12]],
    ["near the start, what is left goes below", 20, [0, 12]],
    ["at the end, every spare row lies above", 950, [87, 99]],
    ["partly showing rows count as shown", 505, [46, 59]],
  ] as const)("%s", (_, top, expected) => {
    expect(rowWindow(g, top, 50, 8)).toEqual(expected);
  });

  it("takes every row of a short list, and none of an empty one", () => {
    expect(rowWindow(sized(6), 0, 500, 40)).toEqual([0, 5]);
    expect(rowWindow(new RowGeometry(), 0, 500, 40)).toEqual([0, -1]);
  });
});
