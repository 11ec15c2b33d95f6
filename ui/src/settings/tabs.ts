import { createSignal } from "solid-js";

// The dialog's tabs, in the order of its tab list.
export const SETTINGS_TABS = [
  { id: "general", title: "General" },
  { id: "kubeconfig", title: "Kubeconfig" },
  { id: "metrics", title: "Metrics" },
  { id: "terminal", title: "Terminal" },
  { id: "logviewer", title: "Log Viewer" },
  { id: "shortcuts", title: "Shortcuts" },
  { id: "proxy", title: "Proxy" },
  { id: "update", title: "Update" },
  { id: "experimental", title: "Experimental" },
  { id: "feedback", title: "Feedback" },
  { id: "help", title: "Help" },
] as const;

export type SettingsTabId = (typeof SETTINGS_TABS)[number]["id"];

// The window's one settings dialog: whether it is open and on which tab.
const [open, setOpen] = createSignal(false);
const [tab, setTab] = createSignal<SettingsTabId>("general");

export const settingsOpen = open;
export const settingsTab = tab;

export function openSettings(id: SettingsTabId = "general"): void {
  setTab(id);
  setOpen(true);
}

export function closeSettings(): void {
  setOpen(false);
}

// Switching tabs inside the open dialog.
export const selectSettingsTab = setTab;
