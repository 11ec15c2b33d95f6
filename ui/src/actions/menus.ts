import { resourceCache } from "../watch/resourceCache";
import type { ObjectRef, Row } from "../watch/types";
import { portForwardEntry } from "../portforward/portForwardDialog";
import { CompareSelected, Delete, DeleteAll, Favorite, Open, RestartAll, Restart, Scale, ScaleAll, Separator, ViewLogs, ViewLogsSelected, ViewYaml } from "./entries";
import type { MenuActions, MenuEntry } from "../menus/entries";

// The tail every object's row menu ends with: open it, star it, its YAML, delete it.
export const objectEntries = (ref: ObjectRef): MenuEntry[] => [
  ...Open(ref),
  Separator(),
  Favorite(ref),
  ViewYaml(ref),
  Separator(),
  Delete(ref),
];

// The menus of a list that has none of its own.
export const genericMenus: MenuActions = {
  single: (ref) => objectEntries(ref),
  multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)],
};

// The replica count an object wants, for the scale dialogs: the row's, else the cached object's.
export const desiredReplicas = (ref: ObjectRef, row: Row): number => {
  const spec = resourceCache().get(ref)?.spec as { replicas?: unknown } | undefined;
  const n = Number(typeof row.desired === "number" ? row.desired : (spec?.replicas ?? 0));
  return Number.isFinite(n) && n > 0 ? n : 0;
};

// Row and selection menus of the controllers of pods (DaemonSets do not scale).
export function workloadMenus(scalable: boolean): MenuActions {
  return {
    single: (ref, row) => [
      ViewLogs(ref),
      ...(scalable ? [Scale({ ref, currentReplicas: desiredReplicas(ref, row) })] : []),
      Restart(ref),
      portForwardEntry(ref),
      Separator(),
      ...objectEntries(ref),
    ],
    multiple: (refs, rows) => [
      ViewLogsSelected(refs),
      CompareSelected(refs),
      ...(scalable ? [ScaleAll(refs.map((ref, i) => ({ ref, currentReplicas: desiredReplicas(ref, rows[i]) })))] : []),
      RestartAll(refs),
      DeleteAll(refs),
    ],
  };
}
