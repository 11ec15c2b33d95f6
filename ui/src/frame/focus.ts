import { focusKind } from "./shortcuts";

// Control+Backspace deletes a word in text fields here, so the Delete
// shortcuts stay quiet while the focus is in a field, a text area or a code editor.
export function focusInText(el: Element | null = document.activeElement): boolean {
  const kind = focusKind(el);
  if (kind === "textField" || kind === "textArea" || kind === "editable") return true;
  return el?.closest?.(".monaco-editor") != null;
}

// Page buttons' shortcuts act only while the focus is not inside a table.
export function focusInTable(el: Element | null = document.activeElement): boolean {
  return el?.closest?.('[role="table"]') != null;
}
