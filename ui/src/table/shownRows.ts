import { createComputed, createMemo, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { unwrap } from "solid-js/store";
import { BINARY_SEARCH_LIMIT, type RowDelta } from "../watch/rowStore";
import type { Row } from "../watch/types";
import { rowKey, type KeyOrder } from "./selection";

// What a list's rows come from: the row store of its watcher, or any array of
// rows (`arraySource`). Only `state.rows` and `state.version` subscribe.
export interface RowSource {
  state: { readonly rows: Row[]; readonly version: number };
  get(key: string): Row | undefined;
  indexOf(key: string): number;
  keyOf(row: Row): string | undefined;
  compareRows(a: Row, b: Row): number;
  listen(listen: (delta: RowDelta) => void): () => void;
}

// The rows a table shows, with the reads the list around it needs, none of
// them a pass over the rows: by key, by place, and whether a key is shown.
export interface ShownRows extends KeyOrder {
  rows: Accessor<Row[]>;
  // Changes with every change of the rows, also of a row in place, and of the test.
  version: Accessor<number>;
  get(key: string): Row | undefined;
  has(key: string): boolean;
}

// A source over an array that is given anew on every change: lookups by key
// are built on first use after each change; each change reads as a reorder.
export function arraySource(rows: Accessor<Row[]>): RowSource {
  const [version, setVersion] = createSignal(0);
  const listeners = new Set<(delta: RowDelta) => void>();
  let places: Map<string, number> | undefined;
  let current = untrack(rows);
  const key = (row: Row) => rowKey(unwrap(row));
  const placesOf = () => (places ??= new Map(current.map((r, i) => [key(r), i])));
  createComputed(
    on(
      rows,
      (next) => {
        current = next;
        places = undefined;
        setVersion((n) => n + 1);
        for (const listen of listeners) listen({ removed: [], placed: [], updated: [], reordered: true });
      },
      { defer: true },
    ),
  );
  return {
    state: {
      get rows() {
        return rows();
      },
      get version() {
        return version();
      },
    },
    get: (k) => {
      const at = placesOf().get(k);
      return at === undefined ? undefined : current[at];
    },
    indexOf: (k) => placesOf().get(k) ?? -1,
    keyOf: key,
    compareRows: (a, b) => (placesOf().get(key(a)) ?? 0) - (placesOf().get(key(b)) ?? 0),
    listen(listen) {
      listeners.add(listen);
      return () => listeners.delete(listen);
    },
  };
}

// Whether a row is shown; `key` is its identity.
export type RowTest = (row: Row, key: string) => boolean;

// The rows of a source that the test lets through, in the source's order.
// Without a test they are the source's own rows. With one, the shown rows are
// kept change by change: a change tests and places the rows it touched
// (binary search in the source's order), a new test or a reorder tests them all.
export function filteredRows(source: RowSource, test: Accessor<RowTest | undefined>): ShownRows {
  const [placement, setPlacement] = createSignal(0);
  let active: RowTest | undefined;
  let shown: Row[] = [];
  let members = new Set<Row>();
  let published: Row[] | undefined;

  const keyOf = (row: Row) => source.keyOf(row) ?? rowKey(unwrap(row));
  const passes = (row: Row) => active!(row, keyOf(row));
  const moved = () => {
    published = undefined;
    setPlacement((n) => n + 1);
  };

  function rebuild() {
    shown = active ? untrack(() => source.state.rows.filter(passes)) : [];
    members = new Set(shown);
    moved();
  }

  // The first place among the shown rows that does not sort before `row`.
  function placeOf(row: Row): number {
    let lo = 0;
    let hi = shown.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (source.compareRows(shown[mid], row) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Takes the given rows out of the shown ones; true when any was shown.
  function drop(rows: Row[]): boolean {
    const leaving = rows.filter((r) => members.has(r));
    if (leaving.length === 0) return false;
    for (const r of leaving) members.delete(r);
    if (leaving.length > BINARY_SEARCH_LIMIT) {
      const set = new Set(leaving);
      shown = shown.filter((r) => !set.has(r));
    } else for (const r of leaving) shown.splice(shown.indexOf(r), 1);
    return true;
  }

  function apply(delta: RowDelta) {
    if (!active) return;
    if (delta.reordered) return rebuild();
    untrack(() => {
      let changed = drop(delta.removed);
      const placing = delta.placed.filter(passes);
      const leaving: Row[] = [];
      for (const row of delta.updated) {
        const now = passes(row);
        if (members.has(row) !== now) (now ? placing : leaving).push(row);
      }
      changed = drop(leaving) || changed;
      for (const r of placing) members.add(r);
      if (placing.length > BINARY_SEARCH_LIMIT) {
        shown.push(...placing);
        shown.sort(source.compareRows);
      } else for (const r of placing) shown.splice(placeOf(r), 0, r);
      if (changed || placing.length > 0) moved();
    });
  }

  onCleanup(source.listen(apply));
  createComputed(() => {
    active = test();
    rebuild();
  });

  const rows = createMemo(() => {
    placement();
    return active ? (published ??= shown.slice()) : source.state.rows;
  });
  const shownRow = (key: string) => {
    const row = source.get(key);
    return row && (!active || members.has(row)) ? row : undefined;
  };
  return {
    rows,
    version: () => (placement(), source.state.version),
    get: shownRow,
    has: (key) => shownRow(key) !== undefined,
    count: () => (active ? shown.length : untrack(() => source.state.rows.length)),
    keyAt: (i) => keyOf(active ? shown[i] : untrack(() => source.state.rows[i])),
    indexOf(key) {
      const row = shownRow(key);
      if (!row) return -1;
      if (!active) return source.indexOf(key);
      const at = placeOf(row);
      return shown[at] === row ? at : shown.indexOf(row);
    },
  };
}
