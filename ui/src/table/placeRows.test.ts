import { describe, expect, it } from "vitest";
import { createRowPlacer } from "./placeRows";

// A container with a header that stays first, rows placed after it; the
// placer's moves counted.
function container() {
  const parent = document.createElement("div");
  parent.append(document.createElement("header"));
  const rows = new Map<string, Element>();
  const row = (name: string) => {
    if (!rows.has(name)) rows.set(name, Object.assign(document.createElement("div"), { id: name }));
    return rows.get(name)!;
  };
  const place = createRowPlacer(parent);
  let moves = 0;
  const insert = parent.insertBefore.bind(parent);
  parent.insertBefore = <T extends Node>(node: T, child: Node | null) => {
    moves++;
    return insert(node, child);
  };
  return {
    place: (names: string[]) => {
      moves = 0;
      place(names.map(row));
      return moves;
    },
    order: () => [...parent.children].map((el) => el.id || el.tagName.toLowerCase()),
  };
}

const names = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `r${from + i}`);

describe("row placement", () => {
  it.each([
    ["scroll down by three", names(0, 10), names(3, 10).concat(names(0, 3)), 3],
    ["scroll up by two", names(0, 10), names(8, 10).concat(names(0, 8)), 2],
    ["rows leave and come in at the ends", names(0, 10), names(4, 14), 4],
    ["one row more", names(0, 10), names(0, 11), 1],
    ["one row less", names(0, 10), names(1, 10), 0],
    ["two swapped", ["a", "b", "c", "d"], ["a", "c", "b", "d"], 1],
    ["reversed", ["a", "b", "c", "d"], ["d", "c", "b", "a"], 3],
    ["nothing changed", names(0, 6), names(0, 6), 0],
  ])("%s: the rows in the new order after the header, the fewest moved", (_, first, next, moves) => {
    const c = container();
    c.place(first);
    expect(c.order()).toEqual(["header", ...first]);
    expect(c.place(next)).toBe(moves);
    expect(c.order()).toEqual(["header", ...next]);
  });

  it("keeps the order through random changes", () => {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    const c = container();
    const pool = names(0, 40);
    for (let i = 0; i < 200; i++) {
      const next = pool.filter(() => random() < 0.6).sort(() => random() - 0.5);
      c.place(next);
      expect(c.order()).toEqual(["header", ...next]);
    }
  });
});
