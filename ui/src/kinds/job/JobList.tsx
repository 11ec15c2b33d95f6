import { kindList } from "../kindList";
import { statusColumn } from "../cells";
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

export default kindList({
  apiVersion: "batch/v1",
  kind: "Job",
  namespaced: true,
  rowState: jobRowState,
  columns: jobListColumns,
});
