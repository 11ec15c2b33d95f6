import { objectEntries } from "../../actions/menus";
import { CompareSelected, DeleteAll, Separator, ViewLogs, ViewLogsSelected } from "../../actions/entries";
import { portForwardEntry } from "../../portforward/portForwardDialog";
import type { MenuActions } from "../../kindkit/ResourceList";
import { podShellEntries } from "../../terminals/shellEntries";

// A pod's row menu: logs, its terminals and a forward, then open, star, YAML and delete.
export const podMenus: MenuActions = {
  single: (ref) => [ViewLogs(ref), ...podShellEntries(ref), portForwardEntry(ref), Separator(), ...objectEntries(ref)],
  multiple: (refs) => [ViewLogsSelected(refs), CompareSelected(refs), DeleteAll(refs)],
};
