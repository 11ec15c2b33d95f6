import type { Accessor, JSX } from "solid-js";
import type { ColumnDef, ColumnsDef } from "../watch/columns";
import type { Row } from "../watch/types";

export type { ColumnDef, ColumnsDef };

export type RowState = "None" | "Inactive";

export interface VisibleColumn {
  key: string;
  def: ColumnDef;
  width: string;
}

export const DEFAULT_WIDTH = "12.5rem";

// A column's display written over an accessor of its row: drawn for one row,
// or in a table following every row its place shows. It reads the row inside
// its JSX only, so that what it draws follows the accessor.
export function followingDisplay(draw: (row: Accessor<Row>) => JSX.Element): Pick<ColumnDef, "display" | "follow"> {
  return { display: (row) => draw(() => row), follow: draw };
}

// The columns a list draws: hidden ones never, the context column only over
// other than one context and the namespace column only over other than one namespace.
export function visibleColumns(columnsDef: ColumnsDef, contexts: string[], namespaces: string[]): VisibleColumn[] {
  return Object.entries(columnsDef)
    .filter(([key, def]) => !def.hidden && !(key === "context" && contexts.length === 1) && !(key === "namespace" && namespaces.length === 1))
    .map(([key, def]) => ({ key, def, width: def.width ?? DEFAULT_WIDTH }));
}

export function topListId(apiVersion: string, kind: string): string {
  return `objects-list-${apiVersion}-${kind}`;
}

export function childListId(parentKind: string, apiVersion: string, kind: string): string {
  return `${parentKind}-childobjects-list-${apiVersion}-${kind}`;
}

// A field read by a column key; "labels.{key}" and "annotations.{key}" read those maps.
export function fieldOf(row: Row, key: string): unknown {
  const m = /^(labels|annotations)\.(.+)$/.exec(key);
  if (m) return (row[m[1] as "labels" | "annotations"] as Record<string, string> | undefined)?.[m[2]];
  return row[key];
}

export function isEmptyValue(value: unknown): boolean {
  return value === undefined || value === null || value === "" || (typeof value === "number" && Number.isNaN(value));
}
