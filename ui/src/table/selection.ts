import { batch, createSignal, type Accessor } from "solid-js";
import { identity } from "../watch/changeSets";

// A row's identity across re-sorts and live changes.
export const rowKey = identity;

export const PAGE_STEP = 10;

// The rows of a list as the selection reads them: by place and by key.
export interface KeyOrder {
  count(): number;
  keyAt(index: number): string;
  indexOf(key: string): number;
}

// The order of a list of keys.
export function keyOrder(keys: Accessor<readonly string[]>): KeyOrder {
  return { count: () => keys().length, keyAt: (i) => keys()[i], indexOf: (key) => keys().indexOf(key) };
}

// The keys from place `from` to place `to`, both included.
export function keysBetween(order: KeyOrder, from: number, to: number): string[] {
  const out: string[] = [];
  for (let i = Math.min(from, to); i <= Math.max(from, to); i++) out.push(order.keyAt(i));
  return out;
}

// The selection, anchor and focused row of one list, kept by row identity:
// a re-sort moves them with their rows, a row that leaves drops out.
export function createSelection(keys: KeyOrder) {
  const [selected, setSelected] = createSignal<ReadonlySet<string>>(new Set());
  const [focused, setFocused] = createSignal<string | undefined>(undefined);
  let anchor: string | undefined;

  const indexOf = (key: string | undefined) => (key === undefined ? -1 : keys.indexOf(key));
  const range = (from: number, to: number) => keysBetween(keys, from, to);
  const add = (more: string[]) => setSelected((s) => new Set([...s, ...more]));

  function focus(key: string) {
    setFocused(key);
  }

  return {
    selected,
    focused,
    isSelected: (key: string) => selected().has(key),
    // Plain click: only this row.
    only(key: string) {
      batch(() => {
        setSelected(new Set([key]));
        anchor = key;
        focus(key);
      });
    },
    toggle(key: string) {
      batch(() => {
        setSelected((s) => {
          const next = new Set(s);
          if (!next.delete(key)) next.add(key);
          return next;
        });
        anchor = key;
        focus(key);
      });
    },
    // Shift-click: the range from the anchor row is added.
    extendTo(key: string) {
      const to = indexOf(key);
      if (to < 0) return;
      const from = indexOf(anchor);
      batch(() => {
        add(range(from < 0 ? to : from, to));
        if (from < 0) anchor = key;
        focus(key);
      });
    },
    // A drag from one row over others: exactly the rows between the two.
    dragTo(start: string, key: string) {
      const from = indexOf(start);
      const to = indexOf(key);
      if (from < 0 || to < 0) return;
      batch(() => {
        setSelected(new Set(range(from, to)));
        anchor = start;
        focus(key);
      });
    },
    // Arrows and pages: the focus moves, clamped; with Shift the range from the anchor is added.
    move(delta: number, extend: boolean) {
      const count = keys.count();
      if (count === 0) return;
      const at = indexOf(focused());
      const next = at < 0 ? (delta > 0 ? 0 : count - 1) : Math.max(0, Math.min(count - 1, at + delta));
      const key = keys.keyAt(next);
      batch(() => {
        if (extend) {
          if (indexOf(anchor) < 0) anchor = at < 0 ? key : keys.keyAt(at);
          add(range(indexOf(anchor), next));
        }
        focus(key);
      });
    },
    // Space: the focused row joins the selection.
    addFocused() {
      const key = focused();
      if (key === undefined || indexOf(key) < 0) return;
      add([key]);
      anchor = key;
    },
    selectAll(all: string[]) {
      add(all);
    },
    clear() {
      setSelected(new Set<string>());
      anchor = undefined;
    },
    clearFocus() {
      setFocused(undefined);
    },
    focus,
    // Rows that left the list leave the selection, the anchor and the focus:
    // the work is the selection's, not the list's.
    retain(present: { has(key: string): boolean }) {
      batch(() => {
        const s = selected();
        if ([...s].some((k) => !present.has(k))) setSelected(new Set([...s].filter((k) => present.has(k))));
        if (anchor !== undefined && !present.has(anchor)) anchor = undefined;
        const f = focused();
        if (f !== undefined && !present.has(f)) setFocused(undefined);
      });
    },
  };
}

export type Selection = ReturnType<typeof createSelection>;
