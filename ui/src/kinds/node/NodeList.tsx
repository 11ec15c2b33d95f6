import { kindList } from "../kindList";
import { singleRowActions } from "../../menus/rowActions";
import { nodeShellEntries } from "../../terminals/shellEntries";
import { numberColumn, statusColumn, textColumn, usageColumn } from "../cells";
import { nodeStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "Node",
  namespaced: false,
  menuActions: singleRowActions((ref) => nodeShellEntries(ref.context, ref.name)),
  columns: {
    status: statusColumn(nodeStatusColors, "7.5rem"),
    podCount: numberColumn("Pods", "8rem"),
    cpuUsage: usageColumn("CPU Usage", "capacity"),
    cpuAllocation: textColumn("CPU Allocation", "8rem"),
    memoryUsage: usageColumn("Memory Usage", "capacity"),
    memoryAllocation: textColumn("Memory Allocation", "8rem"),
    roles: textColumn("Roles"),
    kubeletVersion: textColumn("kubelet"),
    osImage: textColumn("Operating System"),
    kernelVersion: textColumn("Kernel Version"),
    containerRuntimeVersion: textColumn("Container Runtime"),
    providerId: textColumn("Provider ID"),
    internalIP: textColumn("Internal IP"),
    externalIP: textColumn("External IP"),
    taints: textColumn("Taints"),
    conditions: textColumn("Conditions"),
  },
});
