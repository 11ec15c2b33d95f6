import { isCommandPressed } from "../frame/platform";
import type { Selection } from "./selection";
import { PAGE_STEP } from "./selection";

interface ListKeyTarget {
  selection: Selection;
  // The row keys within the row limit, in list order.
  shownKeys: () => string[];
  menuOpen: () => boolean;
  closeMenu: () => void;
  leave: () => void;
  copy: () => void;
}

const STEPS: Record<string, number> = { ArrowUp: -1, ArrowDown: 1, PageUp: -PAGE_STEP, PageDown: PAGE_STEP };

// Elements inside the table that use arrows and Space themselves.
function ownsKeys(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el?.closest?.("input, textarea, select, [contenteditable='true'], [role=listbox], [role=slider], [role=menu]");
}

// The table's keys; true when the key was used.
export function handleListKey(e: KeyboardEvent, t: ListKeyTarget): boolean {
  const command = isCommandPressed(e);
  if (e.key === "Escape") {
    if (t.menuOpen()) t.closeMenu();
    else if (t.selection.selected().size > 0) t.selection.clear();
    else {
      t.selection.clearFocus();
      t.leave();
    }
    return true;
  }
  if (ownsKeys(e.target)) return false;
  const step = STEPS[e.key];
  if (step !== undefined && !command && !e.altKey) {
    t.selection.move(step, e.shiftKey);
    return true;
  }
  if (e.key === " " && !command) {
    t.selection.addFocused();
    return true;
  }
  if (command && !e.shiftKey && e.key.toLowerCase() === "a") {
    t.selection.selectAll(t.shownKeys());
    return true;
  }
  if (command && !e.shiftKey && e.key.toLowerCase() === "c") {
    if ((window.getSelection()?.toString() ?? "") !== "") return false;
    t.copy();
    return true;
  }
  return false;
}
