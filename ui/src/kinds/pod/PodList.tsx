import { kindList, type KindListSpec } from "../kindList";
import { portForwardEntry } from "../../portforward/portForwardDialog";
import { singleRowActions } from "../../menus/rowActions";
import { podShellEntries } from "../../terminals/shellEntries";
import { ageOfColumn, numberColumn, statusColumn, textColumn, usageColumn } from "../cells";
import { podStatusColors } from "./row";

export const podListSpec: KindListSpec = {
  apiVersion: "v1",
  kind: "Pod",
  namespaced: true,
  menuActions: singleRowActions((ref) => [...podShellEntries(ref), portForwardEntry(ref)]),
  columns: {
    ready: textColumn("Ready"),
    status: statusColumn(podStatusColors, "11.25em"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
    restarts: numberColumn("Restarts"),
    lastRestart: ageOfColumn("Last Restart", "7.5rem"),
    lastRestartReason: textColumn("Last Restart Reason"),
    node: textColumn("Node"),
    owner: textColumn("Controller"),
    ip: textColumn("Pod IP"),
  },
};

export default kindList(podListSpec);
