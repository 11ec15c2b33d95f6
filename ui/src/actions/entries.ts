import {
  IconArrowBackUp,
  IconArrowsDiff,
  IconFileCode,
  IconFileText,
  IconRefresh,
  IconStack2,
  IconStar,
  IconStarOff,
  IconTrash,
} from "@tabler/icons-solidjs";
import { windowTabStore } from "../tabs/tabsContext";
import { allFavorites } from "../favorites/favorites";
import { separator, type MenuEntry, type MenuItem, type MenuSeparator } from "../menus/entries";
import { openEntries } from "../menus/open";
import type { ObjectRef } from "../watch/types";
import { openActionDialog, type ReplicaRange, type Scaled } from "./dialogs";
import { comparePath, logsPath, objectPath } from "./paths";

// The entries of row and selection menus. Each takes the object (or the
// selection) it acts on; `disabled` makes an entry ignore clicks and keys.

interface EntryOptions {
  disabled?: boolean;
}

const navigate = (path: string) => windowTabStore().navigateTo(path);

export const DELETE_KEYS = ["Meta", "Backspace"];

export function Open(ref: ObjectRef): MenuEntry[] {
  const tabs = windowTabStore();
  return openEntries({
    path: objectPath(ref),
    navigate: (p) => tabs.navigateTo(p),
    backgroundTab: (p) => tabs.createTab(p),
    newWindow: (p) => tabs.openInNewWindow(p, tabs.current().namespaces),
  });
}

export function Navigate(label: string, path: string, extra: Partial<MenuItem> = {}): MenuItem {
  return { label, ...extra, onSelect: () => navigate(path) };
}

export const ViewYaml = (ref: ObjectRef): MenuItem => ({
  label: "View YAML",
  icon: IconFileCode,
  shortcut: ["E"],
  onSelect: () => navigate(objectPath(ref, "YAML")),
});

export const ViewLogs = (ref: ObjectRef): MenuItem => ({
  label: "Logs",
  icon: IconFileText,
  shortcut: ["L"],
  onSelect: () => navigate(objectPath(ref, "Logs")),
});

export const ViewLogsSelected = (refs: ObjectRef[]): MenuItem => ({
  label: "Logs",
  icon: IconFileText,
  shortcut: ["L"],
  disabled: refs.length === 0,
  onSelect: () => navigate(logsPath(refs)),
});

export const CompareSelected = (refs: ObjectRef[], options: EntryOptions = {}): MenuItem => ({
  label: "Compare",
  icon: IconArrowsDiff,
  disabled: options.disabled || refs.length !== 2,
  onSelect: () => navigate(comparePath(refs[0], refs[1])),
});

export const Scale = (target: Scaled, options: EntryOptions = {}): MenuItem => ({
  label: "Scale",
  icon: IconStack2,
  shortcut: ["S"],
  disabled: options.disabled,
  onSelect: () => openActionDialog({ type: "scale", target }),
});

export const ScaleAll = (targets: Scaled[]): MenuItem => ({
  label: "Scale",
  icon: IconStack2,
  shortcut: ["S"],
  disabled: targets.length === 0,
  onSelect: () => openActionDialog({ type: "scaleAll", targets }),
});

export const ScaleMinMax = (ref: ObjectRef, range: ReplicaRange): MenuItem => ({
  label: "Scale",
  icon: IconStack2,
  shortcut: ["S"],
  onSelect: () => openActionDialog({ type: "scaleRange", ref, range }),
});

export const Restart = (ref: ObjectRef): MenuItem => ({
  label: "Restart",
  icon: IconRefresh,
  shortcut: ["R"],
  onSelect: () => openActionDialog({ type: "restart", ref }),
});

export const RestartAll = (refs: ObjectRef[]): MenuItem => ({
  label: "Restart",
  icon: IconRefresh,
  shortcut: ["R"],
  disabled: refs.length === 0,
  onSelect: () => openActionDialog({ type: "restartAll", refs }),
});

export const RolloutUndo = (ref: ObjectRef, revision: number, options: EntryOptions = {}): MenuItem => ({
  label: "Rollback",
  icon: IconArrowBackUp,
  disabled: options.disabled,
  onSelect: () => openActionDialog({ type: "rollback", ref, revision }),
});

const deleteItem = (open: () => void, disabled = false): MenuItem => ({
  label: "Delete",
  icon: IconTrash,
  shortcut: DELETE_KEYS,
  destructive: true,
  disabled,
  onSelect: open,
});

export const Delete = (ref: ObjectRef, afterDelete?: () => void): MenuItem =>
  deleteItem(() => openActionDialog({ type: "delete", ref, afterDelete }));

export const DeleteAll = (refs: ObjectRef[]): MenuItem =>
  deleteItem(() => openActionDialog({ type: "deleteAll", refs }), refs.length === 0);

export function Favorite(ref: ObjectRef): MenuItem {
  const favorites = allFavorites();
  const path = objectPath(ref);
  const on = favorites.isFavorite(path);
  return {
    label: on ? "Remove from Favorites" : "Add to Favorites",
    icon: on ? IconStarOff : IconStar,
    onSelect: () => favorites.toggleFavorite(ref.name, path),
  };
}

export const Separator = (): MenuSeparator => separator;
