import { createMemo, createSignal, onCleanup, untrack, type Accessor } from "solid-js";
import { createFilterCache, parseFilter, searchedValues, type SearchedColumn } from "../filter";
import { sessionKeys } from "../state/keys";
import type { TextStorage } from "../state/diskCache";
import { filteredRows, type RowSource, type RowTest } from "./shownRows";

interface ListFilterOptions {
  tabId: string;
  listId: string;
  // The tab path's "filter" parameter: it sets the text when the list opens.
  param?: string;
  source: RowSource;
  columns: Accessor<SearchedColumn[]>;
  contexts: Accessor<number>;
  namespaces: Accessor<number>;
  storage?: TextStorage;
}

// The filter box's text, the query it passed on and the rows it lets through;
// the text stays in the tab's session storage. A row is matched again only
// when it changed (and its searched values with it) or the query did.
export function createListFilter(o: ListFilterOptions) {
  const storage = o.storage ?? sessionStorage;
  const key = sessionKeys.tableFilter(o.tabId, o.listId);
  const initial = o.param ?? storage.getItem(key) ?? "";
  const [text, setText] = createSignal(initial);
  const [query, setQuery] = createSignal(initial);
  const cache = createFilterCache();

  const commit = (next: string) => {
    setQuery(next);
    if (next === "") void storage.removeItem(key);
    else void storage.setItem(key, next);
  };

  // Rows that left the list leave the cache. A reorder (a sort, a new start)
  // is looked through only when the cache holds more rows than the list.
  onCleanup(
    o.source.listen((delta) => {
      const rows = untrack(() => o.source.state.rows);
      if (delta.reordered && cache.size > rows.length) cache.retain(rows.map((r) => o.source.keyOf(r) ?? ""));
      for (const row of delta.removed) {
        const k = o.source.keyOf(row);
        if (k !== undefined && !o.source.get(k)) cache.forget(k);
      }
    }),
  );

  const filter = createMemo(() => parseFilter(query()));
  const test = createMemo((): RowTest | undefined => {
    const f = filter();
    if (f.text.trim() === "") return undefined;
    const scope = { columns: o.columns(), contexts: o.contexts(), namespaces: o.namespaces() };
    return (row, k) => cache.matches(f, k, searchedValues(row, f, scope));
  });

  return {
    text,
    setText,
    query,
    commit,
    shown: filteredRows(o.source, test),
    reset: () => {
      setText("");
      commit("");
    },
  };
}
