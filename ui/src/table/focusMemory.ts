import { createEffect, on } from "solid-js";
import { MAIN_CONTENT } from "../frame/mainContent";
import type { Selection } from "./selection";
import type { ShownRows } from "./shownRows";

interface FocusMemoryOptions {
  // The key in the tab's session storage.
  key: string;
  selection: Selection;
  shown: ShownRows;
  table: () => { scrollToIndex(index: number): void } | undefined;
  tableEl: () => Element | undefined;
}

// The focused row of a list stays in the tab's session storage; once the row
// is shown again it gets the focus back and comes into view. Gives the
// scroll that brings the focused row into view.
export function rememberFocusedRow(o: FocusMemoryOptions): () => void {
  const { selection, shown } = o;
  let restoring = sessionStorage.getItem(o.key) ?? undefined;
  createEffect(
    on(selection.focused, (key) => {
      if (key === undefined) {
        if (restoring === undefined) sessionStorage.removeItem(o.key);
      } else sessionStorage.setItem(o.key, key);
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
      if (!active || active === document.body || active === o.tableEl() || active.hasAttribute(MAIN_CONTENT)) o.table()?.scrollToIndex(at);
    }),
  );
  return () => {
    const at = shown.indexOf(selection.focused() ?? "");
    if (at >= 0) o.table()?.scrollToIndex(at);
  };
}
