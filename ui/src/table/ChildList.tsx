import { batch, createEffect, createSignal, on, onCleanup, Show, splitProps, type JSX } from "solid-js";
import { ContextMenu, type MenuAt } from "../menus/ContextMenu";
import type { MenuActions, MenuEntry } from "../menus/entries";
import type { Row } from "../watch/types";
import { childListId, type ColumnsDef, type RowState } from "./columns";
import { ListView, type ListWatch } from "./ListView";
import { refOf } from "./rowRef";
import { createRowMouse } from "./rowMouse";
import { createSelection, rowKey } from "./selection";
import { arraySource, filteredRows } from "./shownRows";
import type { RowEvents } from "./Table";

interface ChildListProps extends RowEvents {
  parentKind: string;
  apiVersion: string;
  kind: string;
  // The watcher the detail page runs, over the parent's context and namespace.
  list: ListWatch;
  columnsDef: ColumnsDef;
  rowState?: (row: Row) => RowState;
  menuActions?: MenuActions;
  renderEmptyTable?: () => JSX.Element;
  // A list over every namespace of the context draws its Namespace column.
  showNamespace?: boolean;
}

// The objects of one kind that belong to a page's object: one context and
// namespace, every row drawn, no filter bar. With menus, rows are selected
// by mouse as in a list, and a right click opens the row's or the selection's menu.
export function ChildList(props: ChildListProps) {
  const [rowEvents] = splitProps(props, ["rowClass", "onRowClick", "onRowContextMenu", "onRowMouseDown", "onRowMouseEnter"]);
  const shown = filteredRows(
    arraySource(() => props.list.state.rows),
    () => undefined,
  );
  const selection = createSelection(shown);
  createEffect(on(shown.version, () => selection.retain(shown)));
  const [menu, setMenu] = createSignal<MenuAt | undefined>();
  const mouse = createRowMouse(selection, rowEvents);
  // Escape closes the menu, as in the lists.
  createEffect(() => {
    if (!menu()) return;
    const close = (e: KeyboardEvent) => e.key === "Escape" && setMenu(undefined);
    document.addEventListener("keydown", close);
    onCleanup(() => document.removeEventListener("keydown", close));
  });

  const entriesFor = (row: Row): MenuEntry[] => {
    const actions = props.menuActions;
    if (!actions) return [];
    const chosen = props.list.state.rows.filter((r) => selection.isSelected(rowKey(r)));
    if (chosen.length > 1) return actions.multiple(chosen.map((r) => refOf(r, props.apiVersion, props.kind)), chosen);
    return actions.single(refOf(row, props.apiVersion, props.kind), row);
  };
  const onRowContextMenu = (e: MouseEvent, row: Row, index: number) => {
    rowEvents.onRowContextMenu?.(e, row, index);
    if (!props.menuActions) return;
    e.preventDefault();
    batch(() => {
      if (!selection.isSelected(rowKey(row)) || selection.selected().size <= 1) selection.only(rowKey(row));
      const entries = entriesFor(row);
      setMenu(entries.length > 0 ? { x: e.clientX, y: e.clientY, entries } : undefined);
    });
  };

  return (
    <div class="h-full min-h-0" data-testid="child-list" data-list-id={childListId(props.parentKind, props.apiVersion, props.kind)}>
      <ListView
        rowClass={rowEvents.rowClass}
        {...(props.menuActions ? mouse : rowEvents)}
        onRowContextMenu={onRowContextMenu}
        isSelected={props.menuActions ? (row) => selection.isSelected(rowKey(row)) : undefined}
        listId={childListId(props.parentKind, props.apiVersion, props.kind)}
        kind={props.kind}
        columnsDef={props.columnsDef}
        list={props.list}
        // The parent's one context and namespace: neither column is drawn.
        contexts={[""]}
        namespaces={props.showNamespace ? [] : [""]}
        rows={props.list.state.rows}
        rowState={props.rowState}
        renderEmptyTable={props.renderEmptyTable}
      />
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </div>
  );
}
