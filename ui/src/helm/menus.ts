import { IconArrowBackUp, IconArrowUp, IconHistory, IconTrash } from "@tabler/icons-solidjs";
import { CompareSelected, Favorite, Navigate, Open } from "../actions/entries";
import { separator, type MenuEntry } from "../menus/entries";
import { objectPath } from "../actions/paths";
import type { MenuActions } from "../kindkit/ResourceList";
import type { ObjectRef, Row } from "../watch";
import { openRollback, openUninstall, openUpgrade } from "./dialogs";
import { releaseRefOf, type ReleaseRef } from "./operations";

const text = (v: unknown) => (typeof v === "string" ? v : "");

const upgradeFrom = (release: ReleaseRef, row: Row) =>
  openUpgrade(release, { chartName: text(row.chartName), chartVersion: text(row.chartVersion), config: row.config });

// Upgrade (U) and Rollback (R), the latter only above the first revision.
function changeEntries(release: ReleaseRef, row: Row): MenuEntry[] {
  const entries: MenuEntry[] = [{ label: "Upgrade", icon: IconArrowUp, shortcut: ["U"], onSelect: () => upgradeFrom(release, row) }];
  if (typeof row.revision === "number" && row.revision > 1) entries.push({ label: "Rollback", icon: IconArrowBackUp, shortcut: ["R"], onSelect: () => openRollback(release) });
  return entries;
}

// The changes first, then Open, then Favorite and History, then Uninstall.
function releaseRowEntries(ref: ObjectRef, row: Row): MenuEntry[] {
  const release = releaseRefOf(row);
  return [
    ...changeEntries(release, row),
    separator,
    ...Open(ref),
    separator,
    Favorite(ref),
    Navigate("History", objectPath(ref, "History"), { icon: IconHistory }),
    separator,
    { label: "Uninstall", icon: IconTrash, destructive: true, onSelect: () => openUninstall([release]) },
  ];
}

const selectionEntries = (refs: ObjectRef[], rows: Row[]): MenuEntry[] => [
  CompareSelected(refs),
  { label: "Uninstall", icon: IconTrash, destructive: true, onSelect: () => openUninstall(rows.map(releaseRefOf)) },
];

export const releaseMenus: MenuActions = { single: releaseRowEntries, multiple: selectionEntries };
