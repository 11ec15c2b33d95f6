import { IconPlayerPause, IconPlayerPlay, IconRocket } from "@tabler/icons-solidjs";
import { CompareSelected, DeleteAll, Separator } from "../../actions/entries";
import { objectEntries } from "../../actions/menus";
import type { MenuEntry } from "../../menus/entries";
import type { MenuActions } from "../../kindkit/ResourceList";
import type { ObjectRef, Row } from "../../watch";
import { setSuspended } from "./suspend";
import { openTrigger } from "./TriggerDialog";

function cronJobEntries(ref: ObjectRef, suspended: boolean): MenuEntry[] {
  return [
    { label: "Trigger", icon: IconRocket, onSelect: () => openTrigger(ref) },
    suspended
      ? { label: "Resume", icon: IconPlayerPlay, onSelect: () => void setSuspended(ref, false) }
      : { label: "Suspend", icon: IconPlayerPause, onSelect: () => void setSuspended(ref, true) },
    Separator(),
  ];
}

export const cronJobMenuActions: MenuActions = {
  single: (ref: ObjectRef, row: Row) => [...cronJobEntries(ref, row.suspend === true), ...objectEntries(ref)],
  multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)],
};
