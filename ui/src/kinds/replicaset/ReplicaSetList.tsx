import { kindList } from "../kindList";
import { workloadMenus } from "../../actions/menus";
import { numberColumn, textColumn, usageColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "ReplicaSet",
  namespaced: true,
  menuActions: workloadMenus(true),
  columns: {
    ready: textColumn("Ready"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
