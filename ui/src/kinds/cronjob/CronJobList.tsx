import { kindList } from "../../kindkit/kindList";
import { cronJobColumns } from "../workload/cells";
import { cronJobRowState } from "../workload/rowStates";
import { cronJobMenuActions } from "./menuActions";
import "./row";

export default kindList({
  apiVersion: "batch/v1",
  kind: "CronJob",
  namespaced: true,
  rowState: cronJobRowState,
  menuActions: cronJobMenuActions,
  columns: {
    schedule: cronJobColumns.schedule(),
    active: cronJobColumns.active(),
    lastScheduleTime: cronJobColumns.lastSchedule(),
    nextRun: cronJobColumns.nextRun(),
    suspend: cronJobColumns.suspended(),
  },
});
