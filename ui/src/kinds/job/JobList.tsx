import { kindList } from "../kindList";
import { statusColumn, textColumn } from "../cells";
import { jobStatusColors } from "./row";

export default kindList({
  apiVersion: "batch/v1",
  kind: "Job",
  namespaced: true,
  columns: {
    status: statusColumn(jobStatusColors),
    succeeded: textColumn("Succeeded"),
    failures: textColumn("Failures"),
    duration: textColumn("Duration"),
    owner: textColumn("Owner"),
  },
});
