import { FLUSH_MS, type WatchClock } from "./deps";
import { identity } from "./changeSets";
import type { Row } from "./types";

// A list's changes as they come from its watchers, handed on together at most
// every FLUSH_MS: the rows each context's restart brought (the contexts in
// the order they came), rows that left and the last version of rows that
// changed. A change that comes while the flush runs goes to the next one.
export function createChangeQueue(clock: WatchClock, flush: (insertsByContext: Map<string, Row[]>, remove: Row[], upsert: Row[]) => void) {
  let inserts = new Map<string, Row[]>();
  let removals: Row[] = [];
  let upserts = new Map<string, Row>();
  let timer: unknown;

  function run() {
    timer = undefined;
    const [insert, remove, upsert] = [inserts, removals, [...upserts.values()]];
    inserts = new Map();
    removals = [];
    upserts = new Map();
    flush(insert, remove, upsert);
    if (inserts.size > 0 || removals.length > 0 || upserts.size > 0) schedule();
  }
  function schedule() {
    timer ??= clock.setTimeout(run, FLUSH_MS);
  }

  return {
    insert(context: string, rows: Row[]) {
      const queued = inserts.get(context);
      if (queued) queued.push(...rows);
      else inserts.set(context, rows);
      schedule();
    },
    upsert(row: Row) {
      upserts.set(identity(row), row);
      schedule();
    },
    remove(row: Row) {
      upserts.delete(identity(row));
      removals.push(row);
      schedule();
    },
    // Forgets what waits, as a list that starts again or ends does.
    drop() {
      if (timer !== undefined) clock.clearTimeout(timer);
      timer = undefined;
      inserts = new Map();
      removals = [];
      upserts = new Map();
    },
  };
}
