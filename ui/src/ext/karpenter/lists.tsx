import type { TabViewProps } from "../../tabs/views";
import { useContexts } from "../../contexts/ContextsProvider";
import { genericMenus } from "../../actions/menus";
import { linkColumn, namedTarget, statusColumn, textColumn } from "../../kindkit/cells";
import { kindColumnsDef, kindList } from "../../kindkit/kindList";
import { nodePodsColumn } from "../../kinds/node/cells";
import { ResourceList } from "../../kindkit/ResourceList";
import type { ColumnsDef } from "../../table/columns";
import { RelativeTime } from "../../kinds/workload/cells";
import type { Row } from "../../watch";
import { claimAllocationColumn, nodeClassColumn, poolCapacityColumn, poolNodesColumn } from "./cells";
import { useClaimPodFigures } from "./podFigures";
import { claimStatusColors, classStatusColors, NODE_CLASSES, POOL_VERSION, poolStatusColors } from "./row";

export const NodePoolList = kindList({
  apiVersion: POOL_VERSION,
  kind: "NodePool",
  namespaced: false,
  columns: {
    status: statusColumn(poolStatusColors, "8rem"),
    nodeClass: nodeClassColumn,
    nodes: poolNodesColumn,
    cpu: poolCapacityColumn("CPU Capacity", "cpu"),
    memory: poolCapacityColumn("Memory Capacity", "memory"),
    conditions: textColumn("Conditions"),
  },
  menuActions: genericMenus,
});

export const NODE_CLAIM_LIST = {
  apiVersion: POOL_VERSION,
  kind: "NodeClaim",
  namespaced: false,
  columns: {
    status: statusColumn(claimStatusColors, "8rem"),
    nodeName: linkColumn("Node", namedTarget("v1", "Node", "nodeName")),
    conditions: textColumn("Conditions"),
    instanceType: textColumn("Instance", "9rem"),
    capacityType: textColumn("Capacity", "7rem"),
    zone: textColumn("Zone", "9rem"),
    podCount: nodePodsColumn,
    cpuAllocation: claimAllocationColumn("CPU Allocation", "cpu"),
    memoryAllocation: claimAllocationColumn("Memory Allocation", "memory"),
    providerId: textColumn("Provider ID"),
    expiresAt: () => ({ title: "Expires", width: "7rem", display: (row: Row) => <RelativeTime time={typeof row.expiresAt === "string" ? row.expiresAt : undefined} /> }),
  },
};

let claimColumns: ColumnsDef | undefined;
export const nodeClaimColumns = () => (claimColumns ??= kindColumnsDef(NODE_CLAIM_LIST));

// Claims with the pods of their nodes summed from one watcher of every pod.
export function NodeClaimList(props: TabViewProps) {
  const contexts = useContexts();
  return (
    <ResourceList
      {...props}
      apiVersion={POOL_VERSION}
      kind="NodeClaim"
      namespaced={false}
      columnsDef={nodeClaimColumns()}
      menuActions={genericMenus}
      onList={(list) => useClaimPodFigures(list, contexts.selectedContextNames, props.isSleeping)}
    />
  );
}

const classList = (apiVersion: string, kind: string, own: Record<string, ReturnType<typeof textColumn>>) =>
  kindList({ apiVersion, kind, namespaced: false, columns: { ...own, status: statusColumn(classStatusColors, "8rem") }, menuActions: genericMenus });

const [ec2, aks, gce] = NODE_CLASSES;
export const EC2NodeClassList = classList(ec2.apiVersion, ec2.kind, { role: textColumn("Role") });
export const AKSNodeClassList = classList(aks.apiVersion, aks.kind, { imageFamily: textColumn("Image Family") });
export const GCENodeClassList = classList(gce.apiVersion, gce.kind, {});
