import { createMemo, createSignal, type Accessor } from "solid-js";
import { createFilterCache, parseFilter, searchedValues, type SearchedColumn } from "../filter";
import { sessionKeys } from "../state/keys";
import type { TextStorage } from "../state/diskCache";
import type { Row } from "../watch/types";
import { rowKey } from "./selection";

export interface ListFilterOptions {
  tabId: string;
  listId: string;
  // The tab path's "filter" parameter: it sets the text when the list opens.
  param?: string;
  rows: Accessor<Row[]>;
  columns: Accessor<SearchedColumn[]>;
  contexts: Accessor<number>;
  namespaces: Accessor<number>;
  storage?: TextStorage;
}

// The filter box's text, the query it passed on and the rows it lets through;
// the text stays in the tab's session storage.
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

  const filter = createMemo(() => parseFilter(query()));
  const shown = createMemo(() => {
    const rows = o.rows();
    const f = filter();
    cache.retain(rows.map(rowKey));
    if (f.text.trim() === "") return rows;
    const scope = { columns: o.columns(), contexts: o.contexts(), namespaces: o.namespaces() };
    return rows.filter((row) => cache.matches(f, rowKey(row), searchedValues(row, f, scope)));
  });

  return {
    text,
    setText,
    query,
    commit,
    shown,
    reset: () => {
      setText("");
      commit("");
    },
  };
}
