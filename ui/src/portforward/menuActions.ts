import type { MenuEntry } from "../menus/entries";
import type { MenuActions } from "../table/ResourceList";
import type { ObjectRef } from "../watch";
import { portForwardEntry } from "./portForwardDialog";

// Row menus of a kind: its own entries for one row, none for a selection.
export const singleRowActions = (single: (ref: ObjectRef) => MenuEntry[]): MenuActions => ({ single, multiple: () => [] });

export const portForwardActions = singleRowActions((ref) => [portForwardEntry(ref)]);
