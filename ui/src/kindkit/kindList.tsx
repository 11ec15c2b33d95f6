import type { Component } from "solid-js";
import type { TabViewProps } from "../tabs/views";
import type { ColumnsDef } from "../table/columns";
import { ResourceList, type MenuActions, type ResourceListProps } from "./ResourceList";
import { sharedColumns } from "../table/sharedColumns";
import type { KindColumn } from "./cells";

export interface KindListSpec {
  apiVersion: string;
  kind: string;
  namespaced: boolean;
  // The kind's own columns in order, between Name and Age.
  columns: Record<string, KindColumn>;
  menuActions?: MenuActions;
  rowState?: ResourceListProps["rowState"];
}

export function kindColumnsDef(spec: KindListSpec): ColumnsDef {
  const own: ColumnsDef = {};
  for (const [key, column] of Object.entries(spec.columns)) own[key] = column(key);
  return sharedColumns({ apiVersion: spec.apiVersion, kind: spec.kind, namespaced: spec.namespaced }, own);
}

// A kind's list view; its columns also serve tables of the kind on other pages.
export type KindListView = Component<TabViewProps> & { columnsDef: () => ColumnsDef; menuActions?: MenuActions };

// The list view of a built-in kind with a column set of its own.
// The column definition is made on first use, not when the module loads.
export function kindList(spec: KindListSpec): KindListView {
  let def: ColumnsDef | undefined;
  const columnsDef = () => (def ??= kindColumnsDef(spec));
  const view: Component<TabViewProps> = (props) => (
    <ResourceList {...props} apiVersion={spec.apiVersion} kind={spec.kind} columnsDef={columnsDef()} namespaced={spec.namespaced} menuActions={spec.menuActions} rowState={spec.rowState} />
  );
  return Object.assign(view, { columnsDef, menuActions: spec.menuActions });
}
