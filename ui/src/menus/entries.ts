import type { Component } from "solid-js";
import type { ObjectRef, Row } from "../watch/types";

// One entry of a row or selection menu. A shortcut (and its alternative) also
// acts while the entry is mounted invisibly for the selected or focused rows.
export interface MenuItem {
  type?: "item";
  label: string;
  icon?: Component<{ size?: number }>;
  shortcut?: string[];
  alternative?: string[];
  destructive?: boolean;
  disabled?: boolean;
  onSelect: () => void;
  // Shown beside the entry while it is hovered; choosing the entry itself does nothing.
  submenu?: MenuItem[];
}

export interface MenuSeparator {
  type: "separator";
}

export type MenuEntry = MenuItem | MenuSeparator;

// The entries a list's row menu offers for one row and for a selection.
export interface MenuActions {
  single: (ref: ObjectRef, row: Row) => MenuEntry[];
  multiple: (refs: ObjectRef[], rows: Row[]) => MenuEntry[];
}

export const separator: MenuSeparator = { type: "separator" };

export const isItem = (entry: MenuEntry): entry is MenuItem => entry.type !== "separator";

// Separators at either end or next to each other say nothing: dropped.
export function tidyEntries(entries: MenuEntry[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const entry of entries) {
    if (!isItem(entry) && (out.length === 0 || !isItem(out[out.length - 1]))) continue;
    out.push(entry);
  }
  while (out.length > 0 && !isItem(out[out.length - 1])) out.pop();
  return out;
}
