import { createMemo, createSignal, on, createEffect, untrack, type Accessor } from "solid-js";
import { usePreference } from "../preferences/PreferencesProvider";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import type { Row } from "../watch/types";
import type { ColumnsDef } from "./columns";
import {
  defaultSettings,
  differsFromDefaults,
  mergeSettings,
  moveColumn,
  renumber,
  settingsColumns,
  sourceKeys,
  userColumnsKey,
  userColumnsOf,
  withUserColumns,
  type ColumnSettings,
  type UserColumn,
} from "./columnSettings";

function readStored(listId: string): unknown {
  try {
    const raw = diskCache().getItem(keys.tableColumns(listId));
    return raw === undefined ? undefined : JSON.parse(raw);
  } catch {
    return undefined; // unreadable: the defaults
  }
}

function writeStored(listId: string, settings: ColumnSettings) {
  try {
    void diskCache().setItem(keys.tableColumns(listId), JSON.stringify(settings)).catch(() => {});
  } catch {
    // The cache is not open yet: the settings hold for this list only.
  }
}

interface ListColumnsOptions {
  listId: string;
  apiVersion: string;
  kind: string;
  columnsDef: ColumnsDef;
  rows: Accessor<Row[]>;
  contexts: Accessor<number>;
  namespaces: Accessor<number>;
}

// The columns of a list as the user arranged them: stored settings over the
// definition's, and the user's own label and annotation columns.
export function createListColumns(o: ListColumnsOptions) {
  const [custom, setCustom] = usePreference("custom_columns");
  const user = createMemo(() => userColumnsOf(custom() ?? {}, o.apiVersion, o.kind));
  const def = createMemo(() => withUserColumns(o.columnsDef, user()));
  const [settings, setSettingsNow] = createSignal(mergeSettings(def(), readStored(o.listId)));
  createEffect(on(def, (d) => setSettingsNow(mergeSettings(d, untrack(settings))), { defer: true }));

  const change = (next: ColumnSettings) => {
    const s = renumber(next);
    setSettingsNow(s);
    writeStored(o.listId, s);
  };
  const setUser = (update: (cols: Record<string, UserColumn>) => Record<string, UserColumn> | undefined) =>
    void setCustom((old) => {
      const all = { ...(old ?? {}) };
      const next = update({ ...user() });
      if (next && Object.keys(next).length > 0) all[userColumnsKey(o.apiVersion, o.kind)] = next;
      else delete all[userColumnsKey(o.apiVersion, o.kind)];
      return all;
    });

  return {
    def,
    settings,
    user,
    columns: createMemo(() => settingsColumns(def(), settings(), o.contexts(), o.namespaces())),
    canReset: () => Object.keys(user()).length > 0 || differsFromDefaults(def(), settings()),
    labelKeys: () => sourceKeys(o.rows(), "labels"),
    annotationKeys: () => sourceKeys(o.rows(), "annotations"),
    setWidth: (key: string, width: string) => {
      const s = settings();
      if (s[key]) change({ ...s, [key]: { ...s[key], width } });
    },
    toggle: (key: string) => {
      const s = settings();
      if (s[key]) change({ ...s, [key]: { ...s[key], visible: !s[key].visible } });
    },
    move: (from: string, to: string) => change(moveColumn(settings(), from, to)),
    add: (column: UserColumn) => setUser((cols) => ({ ...cols, [`${column.source}.${column.sourceName}`]: column })),
    remove: (key: string) =>
      setUser((cols) => {
        delete cols[key];
        return cols;
      }),
    reset: () => {
      setUser(() => undefined);
      change(defaultSettings(o.columnsDef));
    },
  };
}
