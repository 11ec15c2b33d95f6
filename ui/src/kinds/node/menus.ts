import { IconArrowsShuffle, IconLock, IconLockOpen } from "@tabler/icons-solidjs";
import type { MenuActions } from "../../kindkit/ResourceList";
import { nodeShellEntries } from "../../terminals/shellEntries";
import type { MenuEntry, MenuItem } from "../../menus/entries";
import { CompareSelected, DeleteAll, Separator } from "../../actions/entries";
import { objectEntries } from "../../actions/menus";
import type { ObjectRef, Row } from "../../watch";
import { setUnschedulable } from "./cordon";
import { openDrain } from "./drain";

// "Cordon" unless every node is already unschedulable, else "Uncordon"; then "Drain".
export function nodeStateEntries(refs: ObjectRef[], unschedulable: boolean[]): MenuItem[] {
  const all = unschedulable.length > 0 && unschedulable.every(Boolean);
  return [
    all
      ? { label: "Uncordon", icon: IconLockOpen, onSelect: () => void setUnschedulable(refs, false) }
      : { label: "Cordon", icon: IconLock, onSelect: () => void setUnschedulable(refs, true) },
    { label: "Drain", icon: IconArrowsShuffle, onSelect: () => openDrain(refs) },
  ];
}

export const nodeMenuActions: MenuActions = {
  single: (ref: ObjectRef, row: Row): MenuEntry[] => [
    ...nodeShellEntries(ref.context, ref.name),
    ...nodeStateEntries([ref], [row.unschedulable === true]),
    Separator(),
    ...objectEntries(ref),
  ],
  multiple: (refs: ObjectRef[], rows: Row[]): MenuEntry[] => [
    CompareSelected(refs),
    ...nodeStateEntries(
      refs,
      rows.map((r) => r.unschedulable === true),
    ),
    DeleteAll(refs),
  ],
};
