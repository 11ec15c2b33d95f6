import fuzzysort from "fuzzysort";
import type { CustomApiGroups } from "../../customresources/catalogue";
import type { KindRef } from "../../routes/tabPath";
import type { NavGroup } from "../groups";

export const PALETTE_SHOWN = 10;
const PAGE_STEP = 8;

export interface PaletteItem {
  label: string;
  sublabel?: string;
  aliases?: string[];
  // A tab path, or "/" for the context picker.
  path: string;
  resource?: KindRef;
}

const SWITCH_CONTEXT: PaletteItem = { label: "Switch Context", aliases: ["ctx"], path: "/" };

// What the palette offers, in its order: the picker, the built-in navigation
// (items needing a custom kind come with the custom kinds), every custom kind.
export function paletteItems(groups: NavGroup[], custom: CustomApiGroups): PaletteItem[] {
  const items: PaletteItem[] = [SWITCH_CONTEXT];
  for (const g of groups) {
    for (const i of g.items) {
      if (i.requiredCustomResource) continue;
      items.push({ label: i.name ?? i.label, sublabel: i.sublabel, aliases: i.aliases, path: i.path, resource: i.resource });
    }
  }
  for (const [group, kinds] of Object.entries(custom)) {
    for (const k of kinds) {
      items.push({ label: k.kind, sublabel: group, path: `${group}/${k.version}/${k.kind}`, resource: { apiVersion: `${group}/${k.version}`, kind: k.kind } });
    }
  }
  return items;
}

const KEYS = [(i: PaletteItem) => i.label, (i: PaletteItem) => i.sublabel, (i: PaletteItem) => i.aliases?.join(" ")];

// The items shown for a search text: the first ten in order when it is
// empty, else the ten best fuzzy matches, best first.
export function searchItems(items: PaletteItem[], text: string): PaletteItem[] {
  const needle = text.trim();
  if (needle === "") return items.slice(0, PALETTE_SHOWN);
  return fuzzysort.go(needle, items, { keys: KEYS, limit: PALETTE_SHOWN, threshold: 0 }).map((r) => r.obj);
}

// The selection after a key: arrows wrap around, page keys move by eight and stop at the ends.
export function moveSelection(index: number, count: number, key: string): number {
  if (count === 0) return 0;
  switch (key) {
    case "ArrowDown":
      return (index + 1) % count;
    case "ArrowUp":
      return (index - 1 + count) % count;
    case "PageDown":
      return Math.min(count - 1, index + PAGE_STEP);
    case "PageUp":
      return Math.max(0, index - PAGE_STEP);
    default:
      return index;
  }
}

// A kind's objects can be browsed: a built-in kind with a resource, or any custom kind.
export const canBrowse = (item: PaletteItem | undefined): item is PaletteItem & { resource: KindRef } => item?.resource !== undefined;
