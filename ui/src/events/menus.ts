import { CompareSelected, Delete, DeleteAll, Open, Separator } from "../actions/entries";
import type { MenuActions } from "../kindkit/ResourceList";

const selectionEntries: MenuActions["multiple"] = (refs) => [CompareSelected(refs), DeleteAll(refs)];

// The event list's menus.
export const eventListMenus: MenuActions = {
  single: (ref) => [...Open(ref), Separator(), Delete(ref)],
  multiple: selectionEntries,
};

// The menus of a page's Events tab: the page itself is already open.
export const eventsTabMenus: MenuActions = {
  single: (ref) => [Delete(ref)],
  multiple: selectionEntries,
};
