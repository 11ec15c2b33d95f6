import { kindList } from "../../kindkit/kindList";
import { usageColumn } from "../../kindkit/cells";
import { podCell as cell, podMenus, podRowState } from "./podTable";
import "./row";

export default kindList({
  apiVersion: "v1",
  kind: "Pod",
  namespaced: true,
  menuActions: podMenus,
  rowState: podRowState,
  columns: {
    ready: cell("ready"),
    status: cell("status"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
    restarts: cell("restarts"),
    lastRestart: cell("lastRestart"),
    lastRestartReason: cell("lastRestartReason"),
    node: cell("node"),
    owner: cell("owner"),
    ip: cell("ip"),
  },
});
