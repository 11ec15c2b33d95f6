import { IconPlayerPause, IconPlayerPlay, IconRefresh } from "@tabler/icons-solidjs";
import { CompareSelected, DeleteAll, Separator } from "../../actions/entries";
import { objectEntries } from "../../actions/menus";
import type { MenuEntry } from "../../menus/entries";
import type { MenuActions } from "../../kindkit/ResourceList";
import type { ObjectRef } from "../../watch";
import { forceReconcile, setSuspended } from "./reconcile";
import { isSuspended } from "./rows";

// Row menus of the four lists. The actions' promises are left unhandled on purpose.
function fluxEntries(ref: ObjectRef, suspended: boolean): MenuEntry[] {
  return [
    { label: "Force Reconcile", icon: IconRefresh, onSelect: () => void forceReconcile(ref) },
    suspended
      ? { label: "Resume", icon: IconPlayerPlay, onSelect: () => void setSuspended(ref, false) }
      : { label: "Suspend", icon: IconPlayerPause, onSelect: () => void setSuspended(ref, true) },
    Separator(),
  ];
}

export const fluxMenuActions: MenuActions = {
  single: (ref, row) => [...fluxEntries(ref, isSuspended(row)), ...objectEntries(ref)],
  multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)],
};
