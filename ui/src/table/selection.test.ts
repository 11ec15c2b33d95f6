import { createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import { createSelection, keyOrder } from "./selection";
import { rowsToCsv, copiedNotice } from "./csv";
import { listCountText } from "./count";
import type { VisibleColumn } from "./columns";
import type { Row } from "../watch/types";

function withSelection(keys: string[], run: (s: ReturnType<typeof createSelection>, setKeys: (k: string[]) => void) => void) {
  createRoot((dispose) => {
    const [k, setK] = createSignal(keys);
    run(createSelection(keyOrder(k)), setK);
    dispose();
  });
}
const sel = (s: ReturnType<typeof createSelection>) => [...s.selected()].sort();

describe("selection", () => {
  it.each([
    ["click selects only that row", (s: ReturnType<typeof createSelection>) => (s.only("b"), s.only("c")), ["c"]],
    ["shift-click adds the range from the anchor", (s: ReturnType<typeof createSelection>) => (s.only("b"), s.extendTo("d")), ["b", "c", "d"]],
    ["ctrl-click toggles", (s: ReturnType<typeof createSelection>) => (s.only("a"), s.toggle("c"), s.toggle("a")), ["c"]],
    ["a drag holds exactly the rows between", (s: ReturnType<typeof createSelection>) => (s.only("e"), s.dragTo("d", "b")), ["b", "c", "d"]],
    [
      "arrow, space, shift+arrow select two",
      (s: ReturnType<typeof createSelection>) => (s.move(1, false), s.addFocused(), s.move(1, true)),
      ["a", "b"],
    ],
    ["moves clamp to the list", (s: ReturnType<typeof createSelection>) => (s.move(1, false), s.move(10, false), s.move(10, true), s.addFocused()), ["e"]],
    ["page up from the end with shift takes all", (s: ReturnType<typeof createSelection>) => (s.move(-1, false), s.move(-10, true)), ["a", "b", "c", "d", "e"]],
  ])("%s", (_name, act, expected) => {
    withSelection(["a", "b", "c", "d", "e"], (s) => {
      act(s);
      expect(sel(s)).toEqual(expected);
    });
  });

  it("follows rows through a re-sort and drops rows that leave", () => {
    withSelection(["a", "b", "c", "d"], (s, setKeys) => {
      s.only("b");
      s.extendTo("c");
      setKeys(["d", "c", "b", "a"]);
      s.move(1, false); // from c (the focus) to b in the new order
      expect(s.focused()).toBe("b");
      s.retain(new Set(["d", "c", "a"]));
      expect(sel(s)).toEqual(["c"]);
      expect(s.focused()).toBeUndefined();
    });
  });
});

describe("copied rows", () => {
  const columns = [
    { key: "name", def: { title: "Name" }, width: "1rem" },
    { key: "labels.app", def: { title: 'The "App"' }, width: "1rem" },
    { key: "creationTimestamp", def: { title: "Age" }, width: "1rem" },
  ] as VisibleColumn[];
  it("quotes every value, doubles quotes, leaves '-' empty and gives ISO dates", () => {
    const rows = [
      { name: 'a"b', labels: { app: "web" }, creationTimestamp: "2024-05-01T10:00:00Z" },
      { name: "c", labels: {}, creationTimestamp: "2024-05-02T11:30:00Z" },
    ] as unknown as Row[];
    expect(rowsToCsv(columns, rows)).toBe(
      ['"Name","The ""App""","Age"', '"a""b","web","2024-05-01T10:00:00.000Z"', '"c","","2024-05-02T11:30:00.000Z"'].join("\n"),
    );
    expect([copiedNotice(1), copiedNotice(2)]).toEqual(["1 row copied to clipboard", "2 rows copied to clipboard"]);
  });
});

describe("count text", () => {
  it.each([
    [0, 0, 0, ""],
    [0, 3, 3, "3 ServiceAccounts"],
    [0, 1, 1, "1 ServiceAccount"],
    [0, 2, 4, "2 of 4 ServiceAccounts"],
    [2, 3, 3, "2 of 3 selected"],
  ])("selected %i, shown %i of %i: %s", (selected, shown, total, text) => {
    expect(listCountText(selected, shown, total, "ServiceAccount")).toBe(text);
  });
});
