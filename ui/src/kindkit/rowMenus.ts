import { createMemo } from "solid-js";
import { Open } from "../actions/entries";
import { genericMenus } from "../actions/menus";
import { isItem, type MenuActions, type MenuEntry } from "../menus/entries";
import type { ObjectRef, Row } from "../watch/types";

interface RowMenusOptions {
  ref: (row: Row) => ObjectRef;
  // The kind's own menus; without them, those every object has.
  menuActions: () => MenuActions | undefined;
  selectedRows: () => Row[];
  focusedRow: () => Row | undefined;
}

// The menus of a list's rows: the kind's own, else those every object has. A
// kind's menu that does not place "Open" itself gets it first.
export function createRowMenus(o: RowMenusOptions) {
  const menuActions = () => o.menuActions() ?? genericMenus;
  const single = (row: Row): MenuEntry[] => {
    const ref = o.ref(row);
    const own = menuActions().single(ref, row);
    return own.some((e) => isItem(e) && e.label === "Open") ? own : [...Open(ref), ...own];
  };
  const multiple = (chosen: Row[]): MenuEntry[] => menuActions().multiple(chosen.map(o.ref), chosen);
  // The entries whose shortcuts act now: those of the selection, else of the focused row.
  const active = createMemo((): MenuEntry[] => {
    const chosen = o.selectedRows();
    if (chosen.length > 1) return multiple(chosen);
    const row = chosen[0] ?? o.focusedRow();
    return row ? single(row) : [];
  });
  return { single, multiple, active };
}
