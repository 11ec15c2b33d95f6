import { kindList } from "../../kindkit/kindList";
import { workloadMenus } from "../../actions/menus";
import { numberColumn, usageColumn } from "../../kindkit/cells";
import { desiredCountColumn, ratioColumn } from "../workload/cells";
import { scaledRowState } from "../workload/rowStates";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "Deployment",
  namespaced: true,
  menuActions: workloadMenus(true),
  rowState: scaledRowState,
  columns: {
    ready: ratioColumn("Ready", "ready", "replicas"),
    desired: numberColumn("Desired"),
    updated: desiredCountColumn("Updated"),
    available: desiredCountColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
