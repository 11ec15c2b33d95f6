// The keyboard shortcuts listed in the settings dialog, as key lists in the
// form registerShortcut takes, so they show with the key names of this host.

import { LEAVE_PANE_KEYS } from "../terminals/paneKeys";

// Stands between two keys either of which does the same.
export const EITHER = "either";

export const SHORTCUT_GROUPS: { title: string; items: [keys: string[], action: string][] }[] = [
  {
    title: "General",
    items: [
      [["Meta", "K"], "Command Palette"],
      [["Meta", "Shift", "C"], "Create Resource"],
      [["Meta", "/"], "Keyboard Shortcuts"],
      // The explorer binds history to Option with the arrows.
      [["Alt", "←"], "Navigate Back"],
      [["Alt", "→"], "Navigate Forward"],
    ],
  },
  {
    title: "Windows & Tabs",
    items: [
      [["Meta", "Shift", "N"], "New Window"],
      [["Meta", "Click"], "Open In New Tab"],
      [["Meta", "Shift", "Click"], "Open In New Tab and Focus"],
      [["Shift", "Click"], "Open In New Window"],
      [["Meta", "T"], "New Tab"],
      [["Meta", "1-9"], "Switch to specific Tab"],
      [["Ctrl", "Tab"], "Next Tab"],
      [["Ctrl", "Shift", "Tab"], "Previous Tab"],
    ],
  },
  {
    title: "Zoom",
    items: [
      [["Meta", "0"], "Reset Zoom"],
      [["Meta", "-"], "Zoom Out"],
      [["Meta", "+"], "Zoom In"],
    ],
  },
  {
    title: "Resource Lists",
    items: [
      [["Meta", "N"], "Namespace Selector"],
      [["Meta", "F"], "Filter"],
      [["↑", EITHER, "↓"], "Navigate between rows"],
      [[" "], "Select row"],
      [["Esc"], "Clear selection"],
      [["Meta", "A"], "Select all rows"],
      [["Meta", "C"], "Copy selected rows as CSV"],
      [["Enter"], "Open in current tab"],
      [["Meta", "Enter"], "Open in new tab"],
      [["Shift", "Enter"], "Open in new window"],
      [["Shift", "↑", EITHER, "↓"], "Select multiple rows"],
      [["Meta", "Backspace"], "Delete selected rows"],
      [["L"], "View Logs"],
      [["R"], "Restart"],
      [["E"], "View YAML"],
      [["S"], "Scale Resource"],
    ],
  },
  {
    title: "Resource View",
    items: [
      [["←"], "Previous Tab"],
      [["→"], "Next Tab"],
      [["Meta", "E"], "Enable YAML Editing"],
      [["Meta", "S"], "Apply YAML Changes"],
    ],
  },
  {
    title: "Favorites",
    items: [[["F1-F9"], "Open Favorite #1-#9"]],
  },
  {
    title: "Terminal",
    items: [[LEAVE_PANE_KEYS, "Leave Terminal"]],
  },
];
