import { kindList } from "../kindList";
import { usageColumn, type KindColumn } from "../cells";
import { podMenus } from "./menus";
import { podCells, podRowState } from "./podCells";
import "./row";

const cell =
  (key: keyof typeof podCells): KindColumn =>
  () => podCells[key];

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
