import { CompareSelected, DeleteAll, Separator, ViewLogs } from "../../actions/entries";
import { objectEntries } from "../../actions/menus";
import type { MenuActions } from "../../kindkit/ResourceList";
import { kindList } from "../../kindkit/kindList";
import { statusColumn } from "../../kindkit/cells";
import { jobColumns } from "../workload/cells";
import { jobRowState } from "../workload/rowStates";
import { jobStatusColors } from "./row";

export const jobListColumns = {
  status: statusColumn(jobStatusColors),
  succeeded: jobColumns.succeeded(),
  failures: jobColumns.failures(),
  duration: jobColumns.duration(),
  owner: jobColumns.owner(),
};

export const jobMenus: MenuActions = {
  single: (ref) => [ViewLogs(ref), Separator(), ...objectEntries(ref)],
  multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)],
};

export default kindList({
  apiVersion: "batch/v1",
  kind: "Job",
  namespaced: true,
  rowState: jobRowState,
  menuActions: jobMenus,
  columns: jobListColumns,
});
