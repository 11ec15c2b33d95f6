import { createEffect, createSignal, onCleanup, Show, splitProps, type JSX } from "solid-js";
import { ContextMenu, type MenuAt } from "../menus/ContextMenu";
import type { Row } from "../watch/types";
import { childListId, type ColumnsDef, type RowState } from "./columns";
import { ListView, type ListWatch } from "./ListView";
import { refOf, type MenuActions } from "./ResourceList";
import type { RowEvents } from "./Table";

export interface ChildListProps extends RowEvents {
  parentKind: string;
  apiVersion: string;
  kind: string;
  // The watcher the detail page runs, over the parent's context and namespace.
  list: ListWatch;
  columnsDef: ColumnsDef;
  rowState?: (row: Row) => RowState;
  menuActions?: MenuActions;
  renderEmptyTable?: () => JSX.Element;
}

// The objects of one kind that belong to a page's object: one context and
// namespace, every row drawn, no filter bar.
export function ChildList(props: ChildListProps) {
  const [rowEvents] = splitProps(props, ["rowClass", "onRowClick", "onRowMouseDown", "onRowMouseEnter"]);
  const [menu, setMenu] = createSignal<MenuAt>();
  // Escape closes the menu, as in the lists.
  createEffect(() => {
    if (!menu()) return;
    const close = (e: KeyboardEvent) => e.key === "Escape" && setMenu(undefined);
    document.addEventListener("keydown", close);
    onCleanup(() => document.removeEventListener("keydown", close));
  });
  const onRowContextMenu = (e: MouseEvent, row: Row, index: number) => {
    props.onRowContextMenu?.(e, row, index);
    const entries = props.menuActions?.single(refOf(row, props.apiVersion, props.kind), row) ?? [];
    if (entries.length === 0) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, entries });
  };
  return (
    <div class="h-full min-h-0" data-testid="child-list" data-list-id={childListId(props.parentKind, props.apiVersion, props.kind)}>
      <ListView
        {...rowEvents}
        onRowContextMenu={onRowContextMenu}
        listId={childListId(props.parentKind, props.apiVersion, props.kind)}
        kind={props.kind}
        columnsDef={props.columnsDef}
        list={props.list}
        // The parent's one context and namespace: neither column is drawn.
        contexts={[""]}
        namespaces={[""]}
        rows={props.list.state.rows}
        rowState={props.rowState}
        renderEmptyTable={props.renderEmptyTable}
      />
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </div>
  );
}
