import type { TabViewProps } from "../../tabs/views";
import { useContexts } from "../../contexts/ContextsProvider";
import { ResourceList } from "../../kindkit/ResourceList";
import type { ColumnsDef } from "../../table/columns";
import { kindColumnsDef } from "../../kindkit/kindList";
import { linesColumn, textColumn, usageColumn } from "../../kindkit/cells";
import { allocationColumn, nodePodsColumn, nodeStatusColumn } from "./cells";
import { nodeMenuActions } from "./menus";
import { useNodePodCounts } from "./podCounts";

export const NODE_LIST = {
  apiVersion: "v1",
  kind: "Node",
  namespaced: false,
  columns: {
    status: nodeStatusColumn,
    podCount: nodePodsColumn,
    cpuUsage: usageColumn("CPU Usage", "capacity"),
    cpuAllocation: allocationColumn("CPU Allocation", "cpu"),
    memoryUsage: usageColumn("Memory Usage", "capacity"),
    memoryAllocation: allocationColumn("Memory Allocation", "memory"),
    roles: textColumn("Roles"),
    kubeletVersion: textColumn("kubelet"),
    osImage: textColumn("Operating System"),
    kernelVersion: textColumn("Kernel Version"),
    containerRuntimeVersion: textColumn("Container Runtime"),
    providerId: textColumn("Provider ID"),
    internalIP: textColumn("Internal IP"),
    externalIP: textColumn("External IP"),
    taints: linesColumn("Taints"),
    conditions: textColumn("Conditions"),
  },
};

let columnsDef: ColumnsDef | undefined;

// Nodes with their pods counted from one watcher of every running pod.
export default function NodeList(props: TabViewProps) {
  const contexts = useContexts();
  return (
    <ResourceList
      {...props}
      apiVersion="v1"
      kind="Node"
      namespaced={false}
      columnsDef={(columnsDef ??= kindColumnsDef(NODE_LIST))}
      menuActions={nodeMenuActions}
      onList={(list) => useNodePodCounts(list, contexts.selectedContextNames, props.isSleeping)}
    />
  );
}
