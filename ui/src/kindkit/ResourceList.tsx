import { batch, createEffect, createMemo, createSignal, on, Show, splitProps, untrack, type JSX } from "solid-js";
import { useContexts } from "../contexts/ContextsProvider";
import type { TabViewProps } from "../tabs/views";
import { ContextMenu, type MenuAt } from "../menus/ContextMenu";
import type { MenuActions } from "../menus/entries";
import { MenuShortcuts } from "../menus/MenuShortcuts";
import { sessionKeys } from "../state/keys";
import { useResourceList } from "../watch/useResourceList";
import type { FieldSelectorTerm, LabelSelector, Row } from "../watch/types";
import { topListId, type ColumnsDef, type RowState } from "../table/columns";
import { createListColumns } from "../table/listColumns";
import { emptyText, kindsTitle, listCountText } from "../table/count";
import { copyRowsAsCsv } from "../table/csv";
import { rememberFocusedRow } from "../table/focusMemory";
import { createListFilter } from "../table/listFilter";
import { handleListKey } from "../table/listKeys";
import { ListView } from "../table/ListView";
import { createRowMouse } from "../table/rowMouse";
import { createSelection, keysBetween, rowKey } from "../table/selection";
import { arraySource, type RowSource } from "../table/shownRows";
import { storedSort } from "../table/sortStorage";
import type { RowEvents, TableApi } from "../table/Table";
import { refOf } from "../table/rowRef";
import { MAIN_LIST, takeMainFocus } from "../frame/mainContent";
import { ListBar, type ListBarSlot } from "./ListBar";
import { createRowMenus } from "./rowMenus";

export type { MenuActions } from "../menus/entries";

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
  barStart?: (bar: ListBarSlot) => JSX.Element;
  barEnd?: (bar: ListBarSlot) => JSX.Element;
  // Called once with the list's watcher, for views that add extras to its rows.
  onList?: (list: ReturnType<typeof useResourceList>) => void;
}

// The list of one kind over the selected contexts and the tab's namespaces.
export function ResourceList(props: ResourceListProps) {
  const [rowEvents] = splitProps(props, ["onRowClick", "onRowContextMenu", "onRowMouseDown", "onRowMouseEnter"]);
  const contexts = useContexts();
  const listId = topListId(props.apiVersion, props.kind);
  // The tab keeps names as typed; the watcher takes them in the form names have.
  const namespaces = createMemo(() => (props.namespaced === false ? [] : props.namespaces()), undefined, {
    equals: (a, b) => a.length === b.length && a.every((n, i) => n === b[i]),
  });
  const cols = createListColumns({
    listId,
    apiVersion: props.apiVersion,
    kind: props.kind,
    columnsDef: props.columnsDef,
    rows: () => source.state.rows,
    contexts: () => contexts.selectedContextNames().length,
    namespaces: () => namespaces().length,
  });
  const list = useResourceList(props.apiVersion, props.kind, untrack(cols.def), {
    contexts: contexts.selectedContextNames,
    namespaces,
    labelSelector: () => props.labelSelector,
    fieldSelector: () => props.fieldSelector,
    initialSort: storedSort(listId),
    isSleeping: props.isSleeping,
  });
  props.onList?.(list);
  // A list that filters its rows itself hands the filter an array; else the
  // filter keeps up with the store change by change.
  const source: RowSource = props.filterRows ? arraySource(createMemo(() => props.filterRows!(list.state.rows))) : list.rowStore;
  const columns = cols.columns;
  const filter = createListFilter({
    tabId: props.tabId,
    listId,
    param: props.params.filter,
    source,
    columns: () => columns().map((c) => ({ key: c.key, filterable: c.def.filterable })),
    contexts: () => contexts.selectedContextNames().length,
    namespaces: () => namespaces().length,
  });
  const shown = filter.shown;
  const rows = shown.rows;

  let table: TableApi | undefined;
  let tableEl: HTMLDivElement | undefined;
  const selection = createSelection(shown);
  // The rows within the row limit, for "select all".
  const shownKeys = () => keysBetween(shown, 0, (table?.shown() ?? shown.count()) - 1);
  createEffect(on(shown.version, () => selection.retain(shown)));
  // The selected rows in list order.
  const selectedRows = () =>
    [...selection.selected()]
      .map((key) => [shown.indexOf(key), shown.get(key)] as const)
      .filter((e): e is readonly [number, Row] => e[0] >= 0 && e[1] !== undefined)
      .sort((a, b) => a[0] - b[0])
      .map((e) => e[1]);
  const focusedRow = () => shown.get(selection.focused() ?? "");

  // The focused row stays in the tab's session storage and comes back into view.
  const scrollToFocus = rememberFocusedRow({
    key: sessionKeys.tableFocusedRow(props.tabId, listId),
    selection,
    shown,
    table: () => table,
    tableEl: () => tableEl,
  });

  const kinds = kindsTitle(props.kind);
  createEffect(() => props.setWindowTitle(`${kinds} — ${contexts.contextTitle()}`));
  createEffect(() => props.setTabTitle(kinds));

  const menus = createRowMenus({
    ref: (row) => refOf(row, props.apiVersion, props.kind),
    menuActions: () => props.menuActions,
    selectedRows,
    focusedRow,
  });
  const [menu, setMenu] = createSignal<MenuAt | undefined>();

  // The selected rows, else the focused one.
  const copy = () => {
    const chosen = selectedRows();
    const focused = focusedRow();
    copyRowsAsCsv(columns(), chosen.length > 0 ? chosen : focused ? [focused] : []);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const used = handleListKey(e, {
      selection,
      shownKeys,
      menuOpen: () => menu() !== undefined,
      closeMenu: () => setMenu(undefined),
      leave: () => tableEl?.blur(),
      copy,
    });
    if (!used) return;
    e.preventDefault();
    e.stopPropagation();
    untrack(scrollToFocus);
  };

  const mouse = createRowMouse(selection, rowEvents);
  const onRowContextMenu = (e: MouseEvent, row: Row, index: number) => {
    rowEvents.onRowContextMenu?.(e, row, index);
    e.preventDefault();
    const chosen = selectedRows();
    batch(() => {
      if (chosen.length <= 1) selection.only(rowKey(row));
      const entries = chosen.length <= 1 ? menus.single(row) : menus.multiple(chosen);
      // A kind without selection entries has no menu to show.
      setMenu(entries.length > 0 ? { x: e.clientX, y: e.clientY, entries } : undefined);
    });
  };

  const bar: ListBarSlot = {
    listId,
    list,
    get rows() {
      return rows();
    },
  };

  const emptyState = () => (
    <div class="flex h-full flex-col items-center justify-center gap-2 text-sm text-muted" data-testid="list-empty">
      <Show when={filter.query().trim() !== ""} fallback={emptyText(props.kind)}>
        <span>{`${emptyText(props.kind)} matching '${filter.query()}'`}</span>
        <button type="button" class="rounded border border-line px-2 py-0.5 text-xs hover:bg-soft/10" onClick={() => filter.reset()}>
          Reset Filters
        </button>
      </Show>
    </div>
  );

  return (
    <div class="flex h-full flex-col" data-testid="resource-list" data-list-id={listId}>
      <Show when={props.showFilters !== false}>
        <ListBar
          slot={bar}
          start={props.barStart}
          end={props.barEnd}
          namespaced={props.namespaced !== false}
          namespaces={props.namespaces()}
          watchedNamespaces={namespaces().length}
          setNamespaces={props.setNamespaces}
          isSleeping={props.isSleeping}
          filter={filter}
          countText={listCountText(selection.selected().size, rows().length, source.state.rows.length, props.kind)}
          refreshMetrics={list.refreshMetrics}
          columns={cols}
        />
      </Show>
      <div class="min-h-0 flex-1">
        <ListView
          listId={listId}
          kind={props.kind}
          columnsDef={cols.def()}
          columns={columns()}
          onResize={cols.setWidth}
          list={list}
          contexts={contexts.selectedContextNames()}
          namespaces={namespaces()}
          rows={rows()}
          rowState={props.rowState}
          limited
          renderEmptyTable={props.renderEmptyTable}
          emptyState={emptyState}
          rowClass={props.rowClass}
          onRowClick={mouse.onRowClick}
          onRowContextMenu={onRowContextMenu}
          onRowMouseDown={mouse.onRowMouseDown}
          onRowMouseEnter={mouse.onRowMouseEnter}
          onKeyDown={onKeyDown}
          isSelected={(r) => selection.isSelected(rowKey(r))}
          isFocused={(r) => selection.focused() === rowKey(r)}
          api={(api) => (table = api)}
          tableRef={(el) => {
            tableEl = el;
            el.setAttribute(MAIN_LIST, "");
            takeMainFocus(el);
          }}
        />
      </div>
      <Show when={props.isActive()}>
        <MenuShortcuts entries={menus.active()} within={() => tableEl} />
      </Show>
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </div>
  );
}
