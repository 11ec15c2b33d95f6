import { setWindowTitle } from "./windows";

// The title of a view that belongs to no tab (the picker, the settings
// dialog): it shows only while the window has no tab at all.
export function setTitleOutsideTabs(title: string, tabCount: number): void {
  if (tabCount === 0) void setWindowTitle(title).catch(() => {});
}
