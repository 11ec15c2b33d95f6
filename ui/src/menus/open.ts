import { IconExternalLink, IconArrowRight, IconLayoutSidebarRightExpand } from "@tabler/icons-solidjs";
import type { MenuEntry } from "./entries";

interface Opener {
  // The tab path of the object.
  path: string;
  navigate: (path: string) => void;
  backgroundTab: (path: string) => void;
  newWindow: (path: string) => void;
}

// "Open" in this tab, a background tab or a new window.
export function openEntries(o: Opener): MenuEntry[] {
  return [
    { label: "Open", icon: IconArrowRight, shortcut: ["Enter"], alternative: ["D"], onSelect: () => o.navigate(o.path) },
    { label: "Open in New Tab", icon: IconLayoutSidebarRightExpand, shortcut: ["Meta", "Enter"], onSelect: () => o.backgroundTab(o.path) },
    { label: "Open in New Window", icon: IconExternalLink, shortcut: ["Shift", "Enter"], onSelect: () => o.newWindow(o.path) },
  ];
}
