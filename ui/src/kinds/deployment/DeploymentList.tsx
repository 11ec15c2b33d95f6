import { kindList } from "../kindList";
import { workloadMenus } from "../../actions/menus";
import { numberColumn, textColumn, usageColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "Deployment",
  namespaced: true,
  menuActions: workloadMenus(true),
  columns: {
    ready: textColumn("Ready"),
    desired: numberColumn("Desired"),
    updated: numberColumn("Updated"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
