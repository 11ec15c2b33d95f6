import { kindList } from "../kindList";
import { ageOfColumn, numberColumn, textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "batch/v1",
  kind: "CronJob",
  namespaced: true,
  columns: {
    schedule: textColumn("Schedule"),
    active: numberColumn("Active Jobs"),
    lastScheduleTime: ageOfColumn("Last Schedule"),
    nextRun: textColumn("Next Run"),
    suspend: textColumn("Suspended"),
  },
});
