import type { Component } from "solid-js";

export interface TabItem {
  name: string;
  icon?: Component<{ class?: string }>;
  // A count shown on the tab (the Events tab's warnings); nothing when absent or 0.
  badge?: () => number | undefined;
}
interface TabGroup {
  // What the drop-down shows while none of its options is selected; its first option without one.
  label?: string;
  options: (string | TabItem)[];
}
export type TabSpec = string | TabItem | TabGroup;

export const isGroup = (t: TabSpec): t is TabGroup => typeof t === "object" && "options" in t;
export const itemOf = (t: string | TabItem): TabItem => (typeof t === "string" ? { name: t } : t);

export function tabNames(tabs: TabSpec[]): string[] {
  return tabs.flatMap((t) => (isGroup(t) ? t.options.map((o) => itemOf(o).name) : [itemOf(t).name]));
}

export function selectedTab(tabs: TabSpec[], requested: string | undefined): string | undefined {
  const names = tabNames(tabs);
  return requested !== undefined && names.includes(requested) ? requested : names[0];
}

// The tab ArrowRight (step 1) or ArrowLeft (-1) selects; a group counts as
// its selected option, or its first one.
export function stepTab(tabs: TabSpec[], selected: string, step: 1 | -1): string | undefined {
  const stops = tabs.map((t) => {
    if (!isGroup(t)) return itemOf(t).name;
    const names = t.options.map((o) => itemOf(o).name);
    return names.includes(selected) ? selected : names[0];
  });
  if (stops.length === 0) return undefined;
  const at = Math.max(0, stops.indexOf(selected));
  return stops[(at + step + stops.length) % stops.length];
}

// The tab path with its `tab` query set, the other parameters kept.
export function pathWithTab(path: string, tab: string): string {
  const q = path.indexOf("?");
  const pathname = q < 0 ? path : path.slice(0, q);
  const query = new URLSearchParams(q < 0 ? "" : path.slice(q + 1));
  query.set("tab", tab);
  return `${pathname}?${query.toString()}`;
}

export const EVENTS_TAB = "Events";

// Every page has the Events tab: where the view puts it, else last.
export function withEventsTab(tabs: TabSpec[]): TabSpec[] {
  return tabNames(tabs).includes(EVENTS_TAB) ? tabs : [...tabs, EVENTS_TAB];
}
