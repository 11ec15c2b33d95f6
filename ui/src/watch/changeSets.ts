import type { Row } from "./types";

export interface RowChanges {
  insert?: Row[];
  remove?: Row[];
  upsert?: Row[];
  force?: boolean;
}

// A row's identity: its context and uid (a NUL cannot occur in either).
export const identity = (row: Pick<Row, "context" | "uid">) => `${row.context}\u0000${row.uid}`;

// One batch of changes sorted out against the rows a list holds, by identity:
// rows new to the list, rows to place again (a change moved them, or they
// came back), stored rows that leave, and stored rows changed in place. A
// change to a row whose resourceVersion is the same is none, unless forced.
export function changeSets<E extends { raw: Row }>(
  { insert = [], remove = [], upsert = [], force = false }: RowChanges,
  stored: (key: string) => E | undefined,
  sameSort: (a: Row, b: Row) => boolean,
) {
  const inserts = new Map<string, Row>();
  const reinserts = new Map<string, Row>();
  const removed = new Map<string, E>();
  const updates = new Map<string, Row>();

  for (const row of insert) {
    const key = identity(row);
    if (!stored(key)) inserts.set(key, row);
  }
  for (const row of remove) {
    const key = identity(row);
    const held = stored(key);
    if (held) removed.set(key, held);
    else inserts.delete(key);
  }
  for (const row of upsert) {
    const key = identity(row);
    const held = stored(key);
    if (!held) {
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
      const current = updates.get(key) ?? held.raw;
      if (force || current.resourceVersion !== row.resourceVersion) {
        if (sameSort(held.raw, row)) updates.set(key, row);
        else {
          updates.delete(key);
          removed.set(key, held);
          reinserts.set(key, row);
        }
      }
    }
  }
  return { inserts, reinserts, removed, updates };
}
