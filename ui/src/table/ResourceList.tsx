import { createEffect, createMemo, Show, splitProps, type JSX } from "solid-js";
import { useContexts } from "../contexts/ContextsProvider";
import type { TabViewProps } from "../explorer/views";
import { ConnectionIndicator } from "../watch/ConnectionIndicator";
import { useResourceList } from "../watch/useResourceList";
import type { FieldSelectorTerm, LabelSelector, ObjectRef, Row } from "../watch/types";
import { topListId, type ColumnsDef, type RowState } from "./columns";
import { kindsTitle, rowCountText } from "./count";
import { ListView, type ListWatch } from "./ListView";
import { storedSort } from "./sortStorage";
import type { RowEvents } from "./Table";

export interface MenuActions {
  single: (ref: ObjectRef, row: Row) => JSX.Element;
  multiple: (refs: ObjectRef[], rows: Row[]) => JSX.Element;
}

// What a later filter bar, selection and menus receive from the list.
export interface ListBarProps {
  listId: string;
  list: ListWatch;
  rows: Row[];
}

export interface ResourceListProps extends TabViewProps, RowEvents {
  apiVersion: string;
  kind: string;
  columnsDef: ColumnsDef;
  menuActions?: MenuActions;
  rowState?: (row: Row) => RowState;
  // False for cluster-scoped kinds: watched without namespaces.
  namespaced?: boolean;
  labelSelector?: LabelSelector;
  fieldSelector?: FieldSelectorTerm[];
  // Applied to the rows before anything else looks at them.
  filterRows?: (rows: Row[]) => Row[];
  showFilters?: boolean;
  renderEmptyTable?: () => JSX.Element;
  // Slots of the bar above the table: before the indicator, and at its right end.
  barStart?: (bar: ListBarProps) => JSX.Element;
  barEnd?: (bar: ListBarProps) => JSX.Element;
}

// The list of one kind over the selected contexts and the tab's namespaces.
export function ResourceList(props: ResourceListProps) {
  const [rowEvents] = splitProps(props, ["rowClass", "onRowClick", "onRowContextMenu", "onRowMouseDown", "onRowMouseEnter"]);
  const contexts = useContexts();
  const listId = topListId(props.apiVersion, props.kind);
  const namespaces = createMemo(() => (props.namespaced === false ? [] : props.namespaces()), undefined, {
    equals: (a, b) => a.length === b.length && a.every((n, i) => n === b[i]),
  });
  const list = useResourceList(props.apiVersion, props.kind, props.columnsDef, {
    contexts: contexts.selectedContextNames,
    namespaces,
    labelSelector: props.labelSelector,
    fieldSelector: props.fieldSelector,
    initialSort: storedSort(listId),
    isSleeping: props.isSleeping,
  });
  const rows = createMemo(() => (props.filterRows ? props.filterRows(list.state.rows) : list.state.rows));

  const kinds = kindsTitle(props.kind);
  createEffect(() => props.setWindowTitle(`${kinds} — ${contexts.contextTitle()}`));
  props.setTabTitle(kinds);

  const bar: ListBarProps = {
    listId,
    list,
    get rows() {
      return rows();
    },
  };

  return (
    <div class="flex h-full flex-col" data-testid="resource-list" data-list-id={listId}>
      <Show when={props.showFilters !== false}>
        <div class="flex h-9 shrink-0 items-center gap-2 border-b border-line px-3 text-xs">
          {props.barStart?.(bar)}
          <ConnectionIndicator
            contexts={contexts.selectedContextNames()}
            perContext={list.status.perContext}
            showing={rows().length > 0}
            restart={() => list.restart()}
          />
          <span class="text-muted" data-testid="row-count">{rowCountText(rows().length, props.kind)}</span>
          <span class="ml-auto" />
          {props.barEnd?.(bar)}
        </div>
      </Show>
      <div class="min-h-0 flex-1">
        <ListView
          {...rowEvents}
          listId={listId}
          kind={props.kind}
          columnsDef={props.columnsDef}
          list={list}
          contexts={contexts.selectedContextNames()}
          namespaces={namespaces()}
          rows={rows()}
          rowState={props.rowState}
          limited
          renderEmptyTable={props.renderEmptyTable}
        />
      </div>
    </div>
  );
}
