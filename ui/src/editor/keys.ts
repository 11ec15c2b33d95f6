import { isCommandPressed } from "../frame/platform";

type Key = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

// Keys that belong to the window even while an editor has the focus: the
// palette, the dialogs' confirm, the YAML tab's edit switch, and Escape when
// none of the editor's own pop-ups wants it.
export function passesToWindow(e: Key, editorPopupOpen: boolean): boolean {
  if (e.key === "Escape") return !editorPopupOpen && !e.ctrlKey && !e.metaKey && !e.altKey;
  if (!isCommandPressed(e) || e.altKey || e.shiftKey) return false;
  return e.key === "Enter" || e.key.toLowerCase() === "k" || e.key.toLowerCase() === "e";
}

// The paste key that reads the clipboard through the shell on this platform.
export function isPasteKey(e: Key): boolean {
  return isCommandPressed(e) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "v";
}

// Selectors of the editor's pop-ups that Escape closes.
export const EDITOR_POPUPS = ".suggest-widget.visible, .find-widget.visible, .monaco-hover:not(.hidden), .rename-box";
