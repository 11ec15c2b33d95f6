import { kindList } from "../kindList";
import { portForwardActions } from "../../portforward/menuActions";
import { numberColumn, textColumn, usageColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "StatefulSet",
  namespaced: true,
  menuActions: portForwardActions,
  columns: {
    updated: textColumn("Updated"),
    ready: textColumn("Ready"),
    desired: numberColumn("Desired"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
