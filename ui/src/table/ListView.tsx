import { createMemo, Match, Switch, type JSX } from "solid-js";
import { ConnectionFailure } from "../connection/ConnectionFailure";
import type { Row, SortOrder, WatchStatus } from "../watch/types";
import { visibleColumns, type ColumnsDef, type RowState, type VisibleColumn } from "./columns";
import { emptyText } from "./count";
import { storeSort } from "./sortStorage";
import { Table, type RowEvents, type TableApi } from "./Table";

// What a list view needs of its watcher.
export interface ListWatch {
  state: { rows: Row[]; sort: SortOrder };
  changeSort: (key: string) => void;
  status: WatchStatus;
  restart: () => void;
}

interface ListViewProps extends RowEvents {
  listId: string;
  kind: string;
  columnsDef: ColumnsDef;
  list: ListWatch;
  contexts: string[];
  namespaces: string[];
  rows: Row[];
  rowState?: (row: Row) => RowState;
  limited?: boolean;
  renderEmptyTable?: () => JSX.Element;
  onKeyDown?: (e: KeyboardEvent) => void;
  // The columns when the list decides them; else those of the definition.
  columns?: VisibleColumn[];
  isSelected?: (row: Row) => boolean;
  isFocused?: (row: Row) => boolean;
  api?: (api: TableApi) => void;
  onResize?: (key: string, width: string) => void;
  tableRef?: (el: HTMLDivElement) => void;
  // The empty state when the list has one of its own.
  emptyState?: () => JSX.Element;
}

export function Spinner() {
  return (
    <div class="flex h-full items-center justify-center" data-testid="list-loading">
      <div class="h-6 w-6 animate-spin rounded-full border-2 border-soft/30 border-t-accent" />
    </div>
  );
}

// The table of a list, or what stands in for it: the failure page when
// nothing can be shown because a context failed, a spinner while the first
// answers come, the empty state.
export function ListView(props: ListViewProps) {
  const columns = createMemo(() => props.columns ?? visibleColumns(props.columnsDef, props.contexts, props.namespaces));
  const empty = () => props.rows.length === 0;
  const sortBy = (key: string) => {
    props.list.changeSort(key);
    storeSort(props.listId, props.list.state.sort);
  };
  return (
    <Switch
      fallback={
        <Table
          columns={columns()}
          rows={props.rows}
          sort={props.list.state.sort}
          onSort={sortBy}
          rowState={props.rowState}
          limited={props.limited}
          rowClass={props.rowClass}
          onRowClick={props.onRowClick}
          onRowContextMenu={props.onRowContextMenu}
          onRowMouseDown={props.onRowMouseDown}
          onRowMouseEnter={props.onRowMouseEnter}
          onKeyDown={props.onKeyDown}
          isSelected={props.isSelected}
          isFocused={props.isFocused}
          api={props.api}
          onResize={props.onResize}
          ref={props.tableRef}
        />
      }
    >
      <Match when={empty() && props.list.status.erroredCount > 0}>
        <ConnectionFailure perContext={props.list.status.perContext} restart={() => props.list.restart()} />
      </Match>
      <Match when={empty() && props.list.status.loading}>
        <Spinner />
      </Match>
      <Match when={empty()}>
        {props.renderEmptyTable?.() ?? props.emptyState?.() ?? (
          <div class="flex h-full items-center justify-center text-sm text-muted" data-testid="list-empty">
            {emptyText(props.kind)}
          </div>
        )}
      </Match>
    </Switch>
  );
}
