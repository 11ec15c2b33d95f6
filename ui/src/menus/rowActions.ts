import type { MenuActions } from "../table/ResourceList";
import type { ObjectRef } from "../watch";
import type { MenuEntry } from "./entries";

// Row menus of a kind: its own entries for one row, none for a selection.
export const singleRowActions = (single: (ref: ObjectRef) => MenuEntry[]): MenuActions => ({ single, multiple: () => [] });
