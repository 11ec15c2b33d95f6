import { batch, createEffect, createMemo, createSignal, on, Show, splitProps, untrack, type JSX } from "solid-js";
import { notify } from "../command/notify";
import { errorText } from "../command/errors";
import { useContexts } from "../contexts/ContextsProvider";
import type { TabViewProps } from "../tabs/views";
import { ContextMenu, type MenuAt } from "../menus/ContextMenu";
import { isItem, type MenuActions, type MenuEntry } from "../menus/entries";
import { MenuShortcuts } from "../menus/MenuShortcuts";
import { Open } from "../actions/entries";
import { genericMenus } from "../actions/menus";
import { storeCurrentNamespaces } from "../namespaces/knownNamespaces";
import { ListNamespaces } from "../namespaces/ListNamespaces";
import { sessionKeys } from "../state/keys";
import { ConnectionIndicator, showsCachedRows } from "../connection/ConnectionIndicator";
import { RefreshMetricsButton } from "../metrics/RefreshMetricsButton";
import { useResourceList } from "../watch/useResourceList";
import type { FieldSelectorTerm, LabelSelector, ObjectRef, Row } from "../watch/types";
import { topListId, type ColumnsDef, type RowState } from "../table/columns";
import { ColumnSettingsButton } from "../table/ColumnSettingsPopup";
import { drawnOver } from "../table/columnSettings";
import { createListColumns } from "../table/listColumns";
import { emptyText, kindsTitle, listCountText } from "../table/count";
import { copiedNotice, rowsToCsv } from "../table/csv";
import { FilterBox } from "../table/FilterBox";
import { createListFilter } from "../table/listFilter";
import { handleListKey } from "../table/listKeys";
import { ListView, type ListWatch } from "../table/ListView";
import { createRowMouse } from "../table/rowMouse";
import { createSelection, keysBetween, rowKey } from "../table/selection";
import { arraySource, type RowSource } from "../table/shownRows";
import { storedSort } from "../table/sortStorage";
import type { RowEvents, TableApi } from "../table/Table";
import { MAIN_CONTENT, MAIN_LIST, takeMainFocus } from "../frame/mainContent";

export type { MenuActions } from "../menus/entries";

// What the slots of the bar above the table receive from the list.
interface ListBarProps {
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
  // Called once with the list's watcher, for views that add extras to its rows.
  onList?: (list: ReturnType<typeof useResourceList>) => void;
}

export function refOf(row: Row, apiVersion: string, kind: string): ObjectRef {
  return { context: row.context, apiVersion, kind, namespace: row.namespace, name: row.name };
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
  const focusKey = sessionKeys.tableFocusedRow(props.tabId, listId);
  let restoring = sessionStorage.getItem(focusKey) ?? undefined;
  createEffect(
    on(selection.focused, (key) => {
      if (key === undefined) {
        if (restoring === undefined) sessionStorage.removeItem(focusKey);
      } else sessionStorage.setItem(focusKey, key);
    }),
  );
  createEffect(
    on(shown.version, () => {
      if (restoring === undefined) return;
      const at = shown.indexOf(restoring);
      if (at < 0) return;
      selection.focus(restoring);
      restoring = undefined;
      // Nothing else has the focus: the page, this tab's screen or this list holds it.
      const active = document.activeElement;
      if (!active || active === document.body || active === tableEl || active.hasAttribute(MAIN_CONTENT)) table?.scrollToIndex(at);
    }),
  );
  const scrollToFocus = () => {
    const at = shown.indexOf(selection.focused() ?? "");
    if (at >= 0) table?.scrollToIndex(at);
  };

  const kinds = kindsTitle(props.kind);
  createEffect(() => props.setWindowTitle(`${kinds} — ${contexts.contextTitle()}`));
  createEffect(() => props.setTabTitle(kinds));

  // Menus: the kind's own, else those every object has. A kind's menu that
  // does not place "Open" itself gets it first.
  const menuActions = () => props.menuActions ?? genericMenus;
  const singleEntries = (row: Row): MenuEntry[] => {
    const ref = refOf(row, props.apiVersion, props.kind);
    const own = menuActions().single(ref, row);
    return own.some((e) => isItem(e) && e.label === "Open") ? own : [...Open(ref), ...own];
  };
  const multipleEntries = (chosen: Row[]): MenuEntry[] =>
    menuActions().multiple(
      chosen.map((r) => refOf(r, props.apiVersion, props.kind)),
      chosen,
    );
  // The entries whose shortcuts act now: those of the selection, else of the focused row.
  const activeEntries = createMemo((): MenuEntry[] => {
    const chosen = selectedRows();
    if (chosen.length > 1) return multipleEntries(chosen);
    const row = chosen[0] ?? focusedRow();
    return row ? singleEntries(row) : [];
  });
  const [menu, setMenu] = createSignal<MenuAt | undefined>();

  const copy = () => {
    const chosen = selectedRows();
    const focused = focusedRow();
    const copied = chosen.length > 0 ? chosen : focused ? [focused] : [];
    if (copied.length === 0) return;
    navigator.clipboard.writeText(rowsToCsv(columns(), copied)).then(
      () => notify.success(copiedNotice(copied.length)),
      (e) => notify.error("Copy failed", errorText(e)),
    );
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
      const entries = chosen.length <= 1 ? singleEntries(row) : multipleEntries(chosen);
      // A kind without selection entries has no menu to show.
      setMenu(entries.length > 0 ? { x: e.clientX, y: e.clientY, entries } : undefined);
    });
  };

  const bar: ListBarProps = {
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
        <div class="flex h-9 shrink-0 items-center gap-2 border-b border-line px-3 text-xs">
          {props.barStart?.(bar)}
          <Show when={props.namespaced !== false}>
            <ListNamespaces
              contexts={contexts.selectedContextNames}
              isSleeping={props.isSleeping}
              selected={props.namespaces()}
              onChange={(names) => {
                props.setNamespaces(names);
                storeCurrentNamespaces(contexts.selectedContextNames(), names);
              }}
            />
          </Show>
          <FilterBox value={filter.text()} onInput={filter.setText} onCommit={filter.commit} />
          <ConnectionIndicator
            contexts={contexts.selectedContextNames()}
            perContext={list.status.perContext}
            showing={showsCachedRows(rows(), list.status.perContext)}
            restart={() => list.restart()}
          />
          <span class="text-muted" data-testid="row-count">
            {listCountText(selection.selected().size, rows().length, source.state.rows.length, props.kind)}
          </span>
          <span class="ml-auto" />
          <Show when={list.refreshMetrics}>
            {(refresh) => <RefreshMetricsButton refresh={(o) => refresh()(o)} isSleeping={props.isSleeping} />}
          </Show>
          <ColumnSettingsButton
            columnsDef={cols.def()}
            settings={cols.settings()}
            offered={(key) => drawnOver(key, contexts.selectedContextNames().length, namespaces().length)}
            userColumns={cols.user()}
            labelKeys={cols.labelKeys()}
            annotationKeys={cols.annotationKeys()}
            canReset={cols.canReset()}
            onToggle={cols.toggle}
            onMove={cols.move}
            onAdd={cols.add}
            onDelete={cols.remove}
            onReset={cols.reset}
          />
          {props.barEnd?.(bar)}
        </div>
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
        <MenuShortcuts entries={activeEntries()} within={() => tableEl} />
      </Show>
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </div>
  );
}
