import { IconArrowBackUp, IconArrowUp, IconHistory, IconStar, IconTrash } from "@tabler/icons-solidjs";
import { separator, type MenuEntry } from "../menus/entries";
import { objectPath } from "../detail/ObjectLink";
import type { Row } from "../watch";
import { openRollback, openUninstall, openUpgrade } from "./dialogs";
import { releaseRefOf, type ReleaseRef } from "./operations";
import { HELM_API_VERSION, RELEASE_KIND } from "./release";

const text = (v: unknown) => (typeof v === "string" ? v : "");

export const upgradeFrom = (release: ReleaseRef, row: Row) =>
  openUpgrade(release, { chartName: text(row.chartName), chartVersion: text(row.chartVersion), config: row.config });

// Upgrade (U) and Rollback (R), the latter only above the first revision.
export function changeEntries(release: ReleaseRef, row: Row): MenuEntry[] {
  const entries: MenuEntry[] = [{ label: "Upgrade", icon: IconArrowUp, shortcut: ["U"], onSelect: () => upgradeFrom(release, row) }];
  if (typeof row.revision === "number" && row.revision > 1) entries.push({ label: "Rollback", icon: IconArrowBackUp, shortcut: ["R"], onSelect: () => openRollback(release) });
  return entries;
}

export interface ReleaseMenuDeps {
  isFavorite: (path: string) => boolean;
  toggleFavorite: (label: string, path: string) => void;
  navigate: (path: string) => void;
}

export function releaseRowEntries(row: Row, deps: ReleaseMenuDeps): MenuEntry[] {
  const release = releaseRefOf(row);
  const target = { context: row.context, apiVersion: HELM_API_VERSION, kind: RELEASE_KIND, namespace: row.namespace, name: row.name };
  const path = objectPath(target);
  return [
    separator,
    ...changeEntries(release, row),
    separator,
    { label: deps.isFavorite(path) ? "Remove from Favorites" : "Favorite", icon: IconStar, onSelect: () => deps.toggleFavorite(row.name, path) },
    { label: "History", icon: IconHistory, onSelect: () => deps.navigate(objectPath(target, "History")) },
    separator,
    { label: "Uninstall", icon: IconTrash, destructive: true, onSelect: () => openUninstall([release]) },
  ];
}

export const selectionEntries = (rows: Row[]): MenuEntry[] => [
  { label: "Uninstall", icon: IconTrash, destructive: true, onSelect: () => openUninstall(rows.map(releaseRefOf)) },
];
