import type { VirtualItem } from "@tanstack/solid-virtual";
import { batch, createMemo, createSignal, untrack, type Accessor } from "solid-js";
import type { Row } from "../watch/types";

// The place of one drawn row: which row it shows, at which index and offset.
export interface RowSlot {
  row: Accessor<Row>;
  index: Accessor<number>;
  start: Accessor<number>;
  set: (row: Row, index: number, start: number) => void;
}

function rowSlot(row: Row, index: number, start: number): RowSlot {
  const [current, setCurrent] = createSignal(row);
  const [at, setAt] = createSignal(index);
  const [offset, setOffset] = createSignal(start);
  return {
    row: current,
    index: at,
    start: offset,
    set: (r, i, s) => {
      setCurrent(() => r);
      setAt(i);
      setOffset(s);
    },
  };
}

// The rows in view, each in a slot that stays with its row for as long as
// the row stays in view: a row that moves (rows came or went above it) keeps
// its cells and only moves. Rows of one height (reuse) hand the slots of the
// rows that left the view to those that came into it, so that a scroll
// updates the cells of a few rows in place instead of building them anew;
// measured rows keep an element each, which the size observer knows by its row.
export function createRowSlots(rows: () => Row[], items: () => VirtualItem[], reuse: () => boolean): Accessor<RowSlot[]> {
  let held = new Map<Row, RowSlot>();
  return createMemo(() => {
    const list = rows();
    const reusing = reuse();
    const inView: { row: Row; index: number; start: number }[] = [];
    const wanted = new Set<Row>();
    for (const item of items()) {
      const row = list[item.index];
      if (!row) continue;
      inView.push({ row, index: item.index, start: item.start });
      wanted.add(row);
    }
    // Freed slots are taken in the order they stand: after a sort, when
    // nearly every row in view is another, the rows keep their elements in
    // place rather than each being moved (and laid out anew).
    const free: RowSlot[] = [];
    if (reusing) for (const [row, slot] of held) if (!wanted.has(row)) free.push(slot);
    let freed = 0;
    const next = new Map<Row, RowSlot>();
    const out: RowSlot[] = [];
    untrack(() =>
      batch(() => {
        for (const { row, index, start } of inView) {
          let slot = held.get(row) ?? free[freed++];
          if (slot) slot.set(row, index, start);
          else slot = rowSlot(row, index, start);
          next.set(row, slot);
          out.push(slot);
        }
      }),
    );
    held = next;
    return out;
  });
}
