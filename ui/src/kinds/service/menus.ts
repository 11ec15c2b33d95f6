import type { MenuActions } from "../../kindkit/ResourceList";
import { objectEntries } from "../../actions/menus";
import { CompareSelected, DeleteAll, Separator, ViewLogs, ViewLogsSelected } from "../../actions/entries";
import { portForwardEntry } from "../../portforward/portForwardDialog";

export const serviceMenus: MenuActions = {
  single: (ref) => [portForwardEntry(ref), ViewLogs(ref), Separator(), ...objectEntries(ref)],
  multiple: (refs) => [ViewLogsSelected(refs), CompareSelected(refs), DeleteAll(refs)],
};
