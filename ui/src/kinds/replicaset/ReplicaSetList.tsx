import { kindList } from "../kindList";
import { portForwardActions } from "../../portforward/menuActions";
import { numberColumn, textColumn, usageColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "apps/v1",
  kind: "ReplicaSet",
  namespaced: true,
  menuActions: portForwardActions,
  columns: {
    ready: textColumn("Ready"),
    available: numberColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
