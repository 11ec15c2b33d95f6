import { isCommandPressed } from "../frame/platform";

// What a key press in a pane does. Every key reaches the shell except the
// three that copy, paste and close the session, and the one that leaves the
// pane for the page (Tab and Shift+Tab stay with the shell).
type PaneKeyAction = "copy" | "paste" | "close" | "leave" | "shell";

export const LEAVE_PANE_KEYS = ["Meta", "Shift", "Tab"];

export function paneKeyAction(e: Pick<KeyboardEvent, "type" | "key" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey">): PaneKeyAction {
  if (e.type !== "keydown" || !isCommandPressed(e) || !e.shiftKey || e.altKey) return "shell";
  switch (e.key.toLowerCase()) {
    case "tab":
      return "leave";
    case "c":
      return "copy";
    case "v":
      return "paste";
    case "w":
      return "close";
    default:
      return "shell";
  }
}
