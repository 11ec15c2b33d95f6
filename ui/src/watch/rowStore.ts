import { batch, createSignal, untrack } from "solid-js";
import { createStore, produce, unwrap, type SetStoreFunction } from "solid-js/store";
import { rowComparator, sortValue, valueComparator } from "./compare";
import type { Row, SortOrder } from "./types";

export interface RowChanges {
  insert?: Row[];
  remove?: Row[];
  upsert?: Row[];
  force?: boolean;
}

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

// The usage fields of a row. A metrics refresh changes them on every row at
// once: they are kept beside the row's store, and read through the row as
// fields that subscribe to one signal of the list (see `usageFields`).
const USAGE_FIELDS = ["cpuUsage", "memoryUsage"] as const;
type UsageField = (typeof USAGE_FIELDS)[number];
type Usage = Record<UsageField, number | undefined>;
const isUsageField = (key: string): key is UsageField => key === "cpuUsage" || key === "memoryUsage";
const USAGE = Symbol("usage");
type HeldRow = Row & { [USAGE]: Usage };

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

// A row's identity: its context and uid (a NUL cannot occur in either).
const identity = (row: Pick<Row, "context" | "uid">) => `${row.context}\u0000${row.uid}`;

// The usage fields of the rows of one list: each reads the row's usage and
// subscribes to `usages`, which changes once for every change of any row's
// usage. A row's store never holds them, so it creates no signal per row for
// them and a refresh of every row's usage is one write per field and one
// notification. Readers of the rows see them as fields like any other.
function usageFields(usages: () => number): PropertyDescriptorMap {
  const field = (key: UsageField): PropertyDescriptor => ({
    enumerable: true,
    configurable: true,
    get(this: HeldRow) {
      usages();
      return this[USAGE]?.[key];
    },
  });
  return { cpuUsage: field("cpuUsage"), memoryUsage: field("memoryUsage") };
}

// Takes a row's usages; true when any differs.
function takeUsage(usage: Usage, next: Row): boolean {
  let changed = false;
  for (const key of USAGE_FIELDS) {
    const value = next[key];
    if (usage[key] === value) continue;
    usage[key] = value;
    changed = true;
  }
  return changed;
}

// Copies the new fields onto the stored row and drops the ones it lacks; the
// usages are taken apart (true when they changed).
function overwrite(entry: Entry, next: Row): boolean {
  entry.set(
    produce((draft: Record<string, unknown>) => {
      for (const key of Object.keys(draft)) if (!isUsageField(key) && !Object.hasOwn(next, key)) delete draft[key];
      for (const [key, value] of Object.entries(next)) if (!isUsageField(key) && draft[key] !== value) draft[key] = value;
    }),
  );
  return takeUsage(entry.usage, next);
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
    Object.defineProperty(raw, USAGE, { value: usage });
    Object.defineProperties(raw, fields);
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

  function applyChanges({ insert = [], remove = [], upsert = [], force = false }: RowChanges = {}): void {
    const inserts = new Map<string, Row>();
    const reinserts = new Map<string, Row>();
    const removed = new Map<string, Entry>();
    const updates = new Map<string, Row>();
    const sameSort = (a: Row, b: Row) => compare(a, b) === 0;

    for (const row of insert) {
      const key = identity(row);
      if (!index.has(key)) inserts.set(key, row);
    }
    for (const row of remove) {
      const key = identity(row);
      const stored = index.get(key);
      if (stored) removed.set(key, stored);
      else inserts.delete(key);
    }
    for (const row of upsert) {
      const key = identity(row);
      const stored = index.get(key);
      if (!stored) {
        const pending = inserts.get(key);
        if (!pending) reinserts.set(key, row);
        else if (force || pending.resourceVersion !== row.resourceVersion) {
          if (sameSort(pending, row)) inserts.set(key, row);
          else {
            inserts.delete(key);
            reinserts.set(key, row);
          }
        }
      } else if (removed.has(key)) {
        reinserts.set(key, row);
      } else {
        const current = updates.get(key) ?? stored.raw;
        if (force || current.resourceVersion !== row.resourceVersion) {
          if (sameSort(stored.raw, row)) updates.set(key, row);
          else {
            updates.delete(key);
            removed.set(key, stored);
            reinserts.set(key, row);
          }
        }
      }
    }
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
