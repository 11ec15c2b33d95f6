import { batch, createSignal } from "solid-js";
import { createStore, produce, unwrap, type SetStoreFunction } from "solid-js/store";
import { rowComparator } from "./compare";
import type { Row, SortOrder } from "./types";

export interface RowChanges {
  insert?: Row[];
  remove?: Row[];
  upsert?: Row[];
  force?: boolean;
}

// Changes above this many rows are placed by one scan or one full sort
// instead of a binary search per row.
export const BINARY_SEARCH_LIMIT = 100;

// Each row is a store of its own, so an update repaints only the cells that read it.
interface Entry {
  row: Row;
  raw: Row;
  set: SetStoreFunction<Row>;
}

// A row's identity: its context and uid (a NUL cannot occur in either).
const identity = (row: Pick<Row, "context" | "uid">) => `${row.context}\u0000${row.uid}`;

function newEntry(row: Row): Entry {
  const [proxy, set] = createStore<Row>({ ...row });
  return { row: proxy, raw: unwrap(proxy), set };
}

// Copies the new fields onto the stored row and drops the ones it lacks.
function overwrite(entry: Entry, next: Row): void {
  entry.set(
    produce((draft: Record<string, unknown>) => {
      for (const key of Object.keys(draft)) if (!Object.hasOwn(next, key)) delete draft[key];
      for (const [key, value] of Object.entries(next)) if (draft[key] !== value) draft[key] = value;
    }),
  );
}

export type RowStore = ReturnType<typeof createRowStore>;

// The sorted rows of one list.
export function createRowStore(initialSort: SortOrder) {
  const [rows, setRows] = createSignal<Row[]>([], { equals: false });
  const [sortOrder, setSortOrder] = createSignal<SortOrder>(initialSort);
  let list: Entry[] = [];
  const index = new Map<string, Entry>();
  let compare = rowComparator(initialSort);

  const publish = () => setRows(list.map((e) => e.row));

  function lowerBound(raw: Row): number {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compare(list[mid].raw, raw) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  function upperBound(raw: Row): number {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compare(list[mid].raw, raw) <= 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Among the rows that sort equal to it, the one that is this entry.
  function positionOf(entry: Entry): number {
    for (let i = lowerBound(entry.raw); i < list.length && compare(list[i].raw, entry.raw) === 0; i++) {
      if (list[i] === entry) return i;
    }
    return list.indexOf(entry);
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

    // Places are found before any value changes under them.
    const positions = removed.size <= BINARY_SEARCH_LIMIT ? [...removed.values()].map(positionOf).sort((a, b) => b - a) : undefined;

    batch(() => {
      for (const [key, row] of updates) overwrite(index.get(key)!, row);
      if (removed.size === 0 && inserts.size === 0 && reinserts.size === 0) return;

      if (positions) for (const at of positions) list.splice(at, 1);
      else {
        const leaving = new Set(removed.values());
        list = list.filter((e) => !leaving.has(e));
      }
      for (const key of removed.keys()) if (!reinserts.has(key)) index.delete(key);

      const placedAgain: Entry[] = [];
      for (const [key, row] of reinserts) {
        let entry = index.get(key);
        if (entry) overwrite(entry, row);
        else index.set(key, (entry = newEntry(row)));
        placedAgain.push(entry);
      }
      const added: Entry[] = [];
      for (const [key, row] of inserts) {
        const entry = newEntry(row);
        index.set(key, entry);
        added.push(entry);
      }

      if (placedAgain.length + added.length > BINARY_SEARCH_LIMIT) {
        list = [...placedAgain.reverse(), ...list, ...added];
        list.sort((a, b) => compare(a.raw, b.raw));
      } else {
        // An insert goes after the rows equal to it, a re-insert before them.
        for (const e of added) list.splice(upperBound(e.raw), 0, e);
        for (const e of placedAgain) list.splice(lowerBound(e.raw), 0, e);
      }
      publish();
    });
  }

  function updateMetrics(changed: Row[]): void {
    batch(() => {
      for (const row of changed) {
        index.get(identity(row))?.set({ cpuUsage: row.cpuUsage, memoryUsage: row.memoryUsage });
      }
    });
  }

  // The same column turns the direction round; another keeps it. Without a
  // column the list is sorted again as it stands (after a metrics update).
  function sort(by?: string): void {
    const current = sortOrder();
    const next: SortOrder =
      by === undefined ? current : by === current.by ? { by, dir: current.dir === "asc" ? "desc" : "asc" } : { by, dir: current.dir };
    compare = rowComparator(next);
    list.sort((a, b) => compare(a.raw, b.raw));
    batch(() => {
      setSortOrder(next);
      publish();
    });
  }

  function reset(): void {
    list = [];
    index.clear();
    publish();
  }

  return {
    state: {
      get rows() {
        return rows();
      },
      get sort() {
        return sortOrder();
      },
    },
    applyChanges,
    updateMetrics,
    sort,
    reset,
  };
}
