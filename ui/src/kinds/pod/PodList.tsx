import { kindList } from "../kindList";
import { portForwardEntry } from "../../portforward/portForwardDialog";
import { singleRowActions } from "../../menus/rowActions";
import { podShellEntries } from "../../terminals/shellEntries";
import { usageColumn, type KindColumn } from "../cells";
import { podCells, podRowState } from "./podCells";
import "./row";

const cell =
  (key: keyof typeof podCells): KindColumn =>
  () => podCells[key];

export default kindList({
  apiVersion: "v1",
  kind: "Pod",
  namespaced: true,
  menuActions: singleRowActions((ref) => [...podShellEntries(ref), portForwardEntry(ref)]),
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
