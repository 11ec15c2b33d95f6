import { kindList } from "../../kindkit/kindList";
import { workloadMenus } from "../../actions/menus";
import { numberColumn, usageColumn } from "../../kindkit/cells";
import { chipsColumn, ratioColumn } from "../workload/cells";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "DaemonSet",
  namespaced: true,
  menuActions: workloadMenus(false),
  columns: {
    current: ratioColumn("Current", "current"),
    ready: ratioColumn("Ready", "ready"),
    desired: numberColumn("Desired"),
    updated: numberColumn("Updated"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
    nodeSelector: chipsColumn("Node Selector"),
  },
});
