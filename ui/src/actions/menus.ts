import type { MenuActions } from "../table/ResourceList";
import type { ObjectRef, Row } from "../watch/types";
import { portForwardEntry } from "../portforward/portForwardDialog";
import { CompareSelected, Delete, DeleteAll, Favorite, Open, RestartAll, Restart, Scale, ScaleAll, Separator, ViewLogs, ViewLogsSelected, ViewYaml } from "./entries";
import type { MenuEntry } from "../menus/entries";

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

// The replica count a row wants, for the scale dialogs.
export const desiredReplicas = (row: Row): number => {
  const n = Number(row.desired ?? row.replicas ?? 0);
  return Number.isFinite(n) && n > 0 ? n : 0;
};

// Row and selection menus of the controllers of pods (DaemonSets do not scale).
export function workloadMenus(scalable: boolean): MenuActions {
  return {
    single: (ref, row) => [
      ViewLogs(ref),
      ...(scalable ? [Scale({ ref, currentReplicas: desiredReplicas(row) })] : []),
      Restart(ref),
      portForwardEntry(ref),
      Separator(),
      ...objectEntries(ref),
    ],
    multiple: (refs, rows) => [
      ViewLogsSelected(refs),
      CompareSelected(refs),
      ...(scalable ? [ScaleAll(refs.map((ref, i) => ({ ref, currentReplicas: desiredReplicas(rows[i]) })))] : []),
      RestartAll(refs),
      DeleteAll(refs),
    ],
  };
}
