// What the filter searches in a row: its uid, its status and the values of the
// visible filterable columns, each lower-cased, one per line.
import type { Filter } from "./query";

export interface SearchedColumn {
  key: string; // the row field; "labels.{key}" and "annotations.{key}" read the row's labels and annotations
  filterable?: boolean;
}

export interface SearchScope {
  // The list's visible columns, in order.
  columns: SearchedColumn[];
  // How many contexts and namespaces the list shows: with exactly one, that
  // column says nothing about a row and is not searched.
  contexts: number;
  namespaces: number;
}

type Row = Record<string, unknown>;

function valueOf(row: Row, key: string): unknown {
  for (const group of ["labels", "annotations"]) {
    if (key.startsWith(`${group}.`)) {
      const map = row[group];
      return map && typeof map === "object" ? (map as Record<string, unknown>)[key.slice(group.length + 1)] : undefined;
    }
  }
  return row[key];
}

function textOf(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return value;
  if (Array.isArray(value)) return value.map(textOf).join(", ");
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

// The searched values of the row, in order, lower-cased, empty ones left out.
export function searchedValues(row: Row, filter: Filter, scope: SearchScope): string[] {
  const values: string[] = [];
  const add = (text: string) => {
    if (text !== "") values.push(text.toLowerCase());
  };
  add(textOf(row.uid));
  const status = textOf(row.status);
  add(status);
  if (filter.status && status !== "") add(`status=${status}`);
  const reason = textOf(row.reason);
  if (filter.reason && reason !== "") add(`reason=${reason}`);
  for (const column of scope.columns) {
    if (!column.filterable || column.key === "uid" || column.key === "status") continue;
    if (column.key === "context" && scope.contexts === 1) continue;
    if (column.key === "namespace" && scope.namespaces === 1) continue;
    add(textOf(valueOf(row, column.key)));
  }
  return values;
}

export const searchText = (values: string[]) => values.join("\n");
