import { batch, createSignal, untrack } from "solid-js";
import { createStore, unwrap, type SetStoreFunction } from "solid-js/store";
import { changeSets, identity, type RowChanges } from "./changeSets";
import { rowComparator, sortValue, valueComparator } from "./compare";
import { holdUsage, overwrite, takeUsage, usageFields, type Usage } from "./rowUsage";
import type { Row, SortOrder } from "./types";

export type { RowChanges } from "./changeSets";

// What one change did to the list, for readers that keep something of their
// own per row: the rows that left it, the rows placed (new, or moved to
// another place), and the rows changed where they stand. `reordered` says that
// the whole list may stand in another order (a sort or a reset): the reader
// starts again from the rows.
export interface RowDelta {
  removed: Row[];
  placed: Row[];
  updated: Row[];
  reordered: boolean;
}

// Changes above this many rows are placed by one scan or one full sort
// instead of a binary search per row.
export const BINARY_SEARCH_LIMIT = 100;

// Each row is a store of its own, so an update repaints only the cells that
// read it. `seq` orders the rows that sort equal: a new row goes after those
// it equals, a row placed again before them; so (sort value, seq) is the
// list's order and every row's place is found by binary search.
interface Entry {
  row: Row;
  raw: Row;
  set: SetStoreFunction<Row>;
  usage: Usage;
  key: string;
  seq: number;
}

export type RowStore = ReturnType<typeof createRowStore>;

// The sorted rows of one list. Readers of `state.rows` hear of rows that come,
// go or move; readers of `state.version` of every change, also to a row in
// place (the row's own fields tell the cells which).
export function createRowStore(initialSort: SortOrder) {
  const [placement, setPlacement] = createSignal(0);
  const [version, setVersion] = createSignal(0);
  const [usages, setUsages] = createSignal(0);
  const fields = usageFields(usages);
  const [sortOrder, setSortOrder] = createSignal<SortOrder>(initialSort);
  let list: Entry[] = [];
  // The rows as last published; made again on the first read after they moved.
  let published: Row[] | undefined = [];
  const index = new Map<string, Entry>();
  const entryOf = new WeakMap<Row, Entry>();
  const listeners = new Set<(delta: RowDelta) => void>();
  let compare = rowComparator(initialSort);
  let firstSeq = 0;
  let lastSeq = 0;

  const order = (a: Entry, b: Entry) => compare(a.raw, b.raw) || a.seq - b.seq;

  // The usage fields are defined on the stored row once its store is made: a
  // store made over them would bind them to its proxy.
  function newEntry(row: Row): Entry {
    const { cpuUsage, memoryUsage, ...rest } = row;
    const [proxy, set] = createStore<Row>(rest as Row);
    const raw = unwrap(proxy);
    const usage: Usage = { cpuUsage, memoryUsage };
    holdUsage(raw, usage, fields);
    const entry: Entry = { row: proxy, raw, set, usage, key: identity(row), seq: 0 };
    entryOf.set(proxy, entry);
    return entry;
  }

  // The first place in `rows` whose entry does not sort before `entry`.
  function placeIn(rows: readonly Entry[], entry: Entry): number {
    let lo = 0;
    let hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (order(rows[mid], entry) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  function positionOf(entry: Entry): number {
    const at = placeIn(list, entry);
    return list[at] === entry ? at : list.indexOf(entry);
  }

  function changed(delta: RowDelta | undefined, moved: boolean) {
    if (moved) {
      published = undefined;
      setPlacement((n) => n + 1);
    }
    setVersion((n) => n + 1);
    if (delta) for (const listen of listeners) listen(delta);
  }

  // After a full sort the rows that sort equal stand in list order: so do their seqs.
  function renumber() {
    list.forEach((e, i) => (e.seq = i));
    firstSeq = 0;
    lastSeq = list.length;
  }

  function applyChanges(changes: RowChanges = {}): void {
    const { inserts, reinserts, removed, updates } = changeSets(changes, (key) => index.get(key), (a, b) => compare(a, b) === 0);
    if (updates.size === 0 && removed.size === 0 && inserts.size === 0 && reinserts.size === 0) return;

    // Places are found before any value changes under them.
    const positions = removed.size <= BINARY_SEARCH_LIMIT ? [...removed.values()].map(positionOf).sort((a, b) => b - a) : undefined;

    batch(() => {
      const updated: Row[] = [];
      let usageChanged = false;
      for (const [key, row] of updates) {
        const entry = index.get(key)!;
        usageChanged = overwrite(entry, row) || usageChanged;
        updated.push(entry.row);
      }
      if (removed.size === 0 && inserts.size === 0 && reinserts.size === 0) {
        if (usageChanged) setUsages((n) => n + 1);
        return changed({ removed: [], placed: [], updated, reordered: false }, false);
      }

      if (positions) for (const at of positions) list.splice(at, 1);
      else {
        const leaving = new Set(removed.values());
        list = list.filter((e) => !leaving.has(e));
      }
      const gone: Row[] = [];
      for (const [key, entry] of removed) {
        gone.push(entry.row);
        if (!reinserts.has(key)) index.delete(key);
      }

      // An insert goes after the rows equal to it, a re-insert before them.
      const placed: Entry[] = [];
      for (const [key, row] of reinserts) {
        let entry = index.get(key);
        if (entry) usageChanged = overwrite(entry, row) || usageChanged;
        else index.set(key, (entry = newEntry(row)));
        entry.seq = --firstSeq;
        placed.push(entry);
      }
      for (const [key, row] of inserts) {
        const entry = newEntry(row);
        entry.seq = ++lastSeq;
        index.set(key, entry);
        placed.push(entry);
      }

      if (placed.length > BINARY_SEARCH_LIMIT) {
        list.push(...placed);
        list.sort(order);
      } else for (const e of placed) list.splice(placeIn(list, e), 0, e);
      if (usageChanged) setUsages((n) => n + 1);
      changed({ removed: gone, placed: placed.map((e) => e.row), updated, reordered: false }, true);
    });
  }

  // New usages of rows, found by their identity. With `resort` (the list is
  // sorted by a usage) the list is sorted again in the same change, and its
  // readers hear of one reorder.
  function updateMetrics(changedRows: Row[], resort = false): void {
    batch(() => {
      const updated: Row[] = [];
      let usageChanged = false;
      for (const row of changedRows) {
        const entry = index.get(identity(row));
        if (!entry) continue;
        usageChanged = takeUsage(entry.usage, row) || usageChanged;
        updated.push(entry.row);
      }
      if (usageChanged) setUsages((n) => n + 1);
      if (resort && updated.length > 0) {
        sortList(untrack(sortOrder));
        changed({ removed: [], placed: [], updated: [], reordered: true }, true);
      } else if (updated.length > 0) changed({ removed: [], placed: [], updated, reordered: false }, false);
    });
  }

  // Sorts the list by one order, each row's sort value read once; rows that
  // sort equal keep their order.
  function sortList(next: SortOrder): void {
    compare = rowComparator(next);
    const compareValues = valueComparator(next);
    const keyed = list.map((entry) => ({ entry, value: sortValue(entry.raw, next.by) }));
    keyed.sort((a, b) => compareValues(a.value, b.value));
    list = keyed.map((k) => k.entry);
    renumber();
  }

  // The same column turns the direction round; another keeps it. Without a
  // column the list is sorted again as it stands (after a metrics update).
  function sort(by?: string): void {
    const current = sortOrder();
    const next: SortOrder =
      by === undefined ? current : by === current.by ? { by, dir: current.dir === "asc" ? "desc" : "asc" } : { by, dir: current.dir };
    sortList(next);
    batch(() => {
      setSortOrder(next);
      changed({ removed: [], placed: [], updated: [], reordered: true }, true);
    });
  }

  function reset(): void {
    list = [];
    index.clear();
    renumber();
    changed({ removed: [], placed: [], updated: [], reordered: true }, true);
  }

  const entryOfKey = (key: string) => index.get(key);

  return {
    state: {
      get rows(): Row[] {
        placement();
        return (published ??= list.map((e) => e.row));
      },
      get sort() {
        return sortOrder();
      },
      // Counts every change: rows that come, go or move, and rows changed in place.
      get version() {
        return version();
      },
    },
    // The changes read the rows' usages to place them: a caller that tracks
    // what it reads does not come to hear of every refresh by making one.
    applyChanges: (changes?: RowChanges) => untrack(() => applyChanges(changes)),
    updateMetrics: (changedRows: Row[], resort?: boolean) => untrack(() => updateMetrics(changedRows, resort)),
    sort: (by?: string) => untrack(() => sort(by)),
    reset,
    // Reads that subscribe to nothing: a row by its identity ("{context}\0{uid}"),
    // its place in the list, and the list's order over two of its rows.
    get: (key: string): Row | undefined => entryOfKey(key)?.row,
    indexOf(key: string): number {
      const entry = entryOfKey(key);
      return entry ? untrack(() => positionOf(entry)) : -1;
    },
    keyOf: (row: Row): string | undefined => entryOf.get(row)?.key,
    compareRows(a: Row, b: Row): number {
      const ea = entryOf.get(a);
      const eb = entryOf.get(b);
      return ea && eb ? untrack(() => order(ea, eb)) : 0;
    },
    // Calls `listen` after every change, inside its batch; returns the unsubscribe.
    listen(listen: (delta: RowDelta) => void): () => void {
      listeners.add(listen);
      return () => listeners.delete(listen);
    },
  };
}

// The rows of a list, read so that the caller hears of every change: rows
// that come, go or move, and rows changed in place (a watch update, new usage).
// For readers that look past the rows' own fields, e.g. at the cached objects.
export function everyChange<T>(list: { state: { readonly rows: T[]; readonly version: number } }): T[] {
  void list.state.version;
  return list.state.rows;
}
