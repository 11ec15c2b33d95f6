// Filter results by row uid, kept with the query and the searched values they
// were computed from: a row is matched again only when one of them changed.
import { type Filter, matchRow } from "./query";
import { searchText } from "./searchText";

interface Entry {
  query: string;
  values: string[];
  result: boolean;
}

interface FilterCache {
  // Whether the row matches, from the cache when its values are those of last time.
  matches(filter: Filter, uid: string, values: string[]): boolean;
  // Forgets the rows not among these uids (rows that left the list).
  retain(uids: Iterable<string>): void;
  // Forgets one row.
  forget(uid: string): void;
  readonly size: number;
}

const sameValues = (a: string[], b: string[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function createFilterCache(match: (filter: Filter, text: string) => boolean = matchRow): FilterCache {
  const entries = new Map<string, Entry>();
  return {
    matches(filter, uid, values) {
      const entry = entries.get(uid);
      if (entry && entry.query === filter.text && sameValues(entry.values, values)) return entry.result;
      const result = match(filter, searchText(values));
      entries.set(uid, { query: filter.text, values, result });
      return result;
    },
    retain(uids) {
      const keep = new Set(uids);
      for (const uid of entries.keys()) if (!keep.has(uid)) entries.delete(uid);
    },
    forget(uid) {
      entries.delete(uid);
    },
    get size() {
      return entries.size;
    },
  };
}
