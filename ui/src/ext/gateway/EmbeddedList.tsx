import { createSignal, Show } from "solid-js";
import { Open } from "../../actions/entries";
import { genericMenus } from "../../actions/menus";
import { ContextMenu, type MenuAt } from "../../menus/ContextMenu";
import { isItem } from "../../menus/entries";
import type { ColumnsDef } from "../../table/columns";
import { ListView, type ListWatch } from "../../table/ListView";
import { refOf } from "../../table/rowRef";
import type { Row } from "../../watch";

// A page's table of objects of one context over several namespaces: the
// Namespace column stays, each row has the standard row menu.
export function EmbeddedList(props: { listId: string; apiVersion: string; kind: string; columnsDef: ColumnsDef; list: ListWatch; rows: Row[] }) {
  const [menu, setMenu] = createSignal<MenuAt>();
  const openMenu = (e: MouseEvent, row: Row) => {
    e.preventDefault();
    const ref = refOf(row, props.apiVersion, props.kind);
    const own = genericMenus.single(ref, row);
    const entries = own.some((entry) => isItem(entry) && entry.label === "Open") ? own : [...Open(ref), ...own];
    setMenu({ x: e.clientX, y: e.clientY, entries });
  };
  return (
    <>
      <ListView listId={props.listId} kind={props.kind} columnsDef={props.columnsDef} list={props.list} contexts={[""]} namespaces={[]} rows={props.rows} onRowContextMenu={openMenu} />
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </>
  );
}
