import type { Accessor, JSX } from "solid-js";
import type { Row, SortDirection, SortOrder } from "./types";

export interface ColumnDef {
  title: string;
  // Without it the cell shows the field's value as text ("-" when absent or empty).
  display?: (row: Row) => JSX.Element;
  // A display drawn once for its place in a table and given every row the
  // place shows (after a sort or a scroll), which it follows in place; a table
  // draws it instead of `display`, which it draws anew for each row.
  follow?: (row: Accessor<Row>) => JSX.Element;
  width?: string;
  filterable?: boolean;
  // The cell never flashes.
  immutable?: boolean;
  // A usage column, refreshed with the metrics.
  metrics?: boolean;
  defaultSort?: SortDirection;
  hidden?: boolean;
  // The cell may take several lines: a table that shows it measures its rows.
  lines?: boolean;
}

// Column key (the row field it reads, or "labels.{key}" / "annotations.{key}") -> definition, in order.
export type ColumnsDef = Record<string, ColumnDef>;

const isMetadataColumn = (key: string) => key.startsWith("labels.") || key.startsWith("annotations.");

// The caller's sort when it names a column of the list (or a label or
// annotation); else the first column with a default sort; else name ascending.
export function initialSortOf(columnsDef: ColumnsDef, wanted?: SortOrder): SortOrder {
  if (wanted && (Object.hasOwn(columnsDef, wanted.by) || isMetadataColumn(wanted.by))) return { by: wanted.by, dir: wanted.dir };
  for (const [by, def] of Object.entries(columnsDef)) if (def.defaultSort) return { by, dir: def.defaultSort };
  return { by: "name", dir: "asc" };
}
