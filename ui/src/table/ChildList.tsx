import { splitProps, type JSX } from "solid-js";
import type { Row } from "../watch/types";
import { childListId, type ColumnsDef, type RowState } from "./columns";
import { ListView, type ListWatch } from "./ListView";
import type { MenuActions } from "./ResourceList";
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
  const [rowEvents] = splitProps(props, ["rowClass", "onRowClick", "onRowContextMenu", "onRowMouseDown", "onRowMouseEnter"]);
  return (
    <div class="h-full min-h-0" data-testid="child-list" data-list-id={childListId(props.parentKind, props.apiVersion, props.kind)}>
      <ListView
        {...rowEvents}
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
    </div>
  );
}
