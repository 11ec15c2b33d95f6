import { kindList } from "../../kindkit/kindList";
import { workloadMenus } from "../../actions/menus";
import { numberColumn, usageColumn } from "../../kindkit/cells";
import { ratioColumn } from "../workload/cells";
import { replicaSetRowState } from "../workload/rowStates";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "ReplicaSet",
  namespaced: true,
  menuActions: workloadMenus(true),
  rowState: replicaSetRowState,
  columns: {
    ready: ratioColumn("Ready", "ready"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
