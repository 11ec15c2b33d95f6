import { kindList } from "../../kindkit/kindList";
import { workloadMenus } from "../../actions/menus";
import { numberColumn, usageColumn } from "../../kindkit/cells";
import { ratioColumn } from "../workload/cells";
import { scaledRowState } from "../workload/rowStates";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "StatefulSet",
  namespaced: true,
  menuActions: workloadMenus(true),
  rowState: scaledRowState,
  columns: {
    updated: ratioColumn("Updated", "updated"),
    ready: ratioColumn("Ready", "ready"),
    desired: numberColumn("Desired"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
