import { isCommandPressed } from "../frame/platform";
import type { Row } from "../watch/types";
import { rowKey, type Selection } from "./selection";
import type { RowEvents } from "./Table";

type Handler = (e: MouseEvent, row: Row, index: number) => void;

// Selection by mouse: a click takes only the row, Ctrl-click toggles it,
// Shift-click adds the range from the anchor, and a press dragged over other
// rows takes the rows between. The caller's own row handlers run first.
export function createRowMouse(selection: Selection, own: Pick<RowEvents, "onRowClick" | "onRowMouseDown" | "onRowMouseEnter">) {
  let dragStart: string | undefined;
  let dragged = false;
  const onRowMouseDown: Handler = (e, row, index) => {
    own.onRowMouseDown?.(e, row, index);
    dragged = false;
    dragStart = e.button === 0 && !e.shiftKey && !e.ctrlKey && !e.metaKey ? rowKey(row) : undefined;
  };
  const onRowMouseEnter: Handler = (e, row, index) => {
    own.onRowMouseEnter?.(e, row, index);
    if (dragStart === undefined || (e.buttons & 1) === 0) return;
    dragged = true;
    selection.dragTo(dragStart, rowKey(row));
  };
  const onRowClick: Handler = (e, row, index) => {
    own.onRowClick?.(e, row, index);
    dragStart = undefined;
    if (dragged) return; // the end of a drag
    const key = rowKey(row);
    if (isCommandPressed(e)) selection.toggle(key);
    else if (e.shiftKey) selection.extendTo(key);
    else selection.only(key);
  };
  return { onRowMouseDown, onRowMouseEnter, onRowClick };
}
