import { registerRowConverter, type RowConverter, type WatchedObject } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { sortConditions, type Condition } from "../../detail/conditions";
import { quantityAmount } from "../../metrics/quantity";
import { nodeResources } from "../../metrics/podResources";
import { podFigureFields } from "./counts";

interface NodeSpec {
  unschedulable?: boolean;
  providerID?: string;
  taints?: { key?: string; value?: string }[];
}
interface NodeStatus {
  conditions?: Condition[];
  addresses?: { type?: string; address?: string }[];
  allocatable?: Record<string, string>;
  capacity?: Record<string, string>;
  nodeInfo?: Record<string, string>;
}

const ROLE_PREFIX = "node-role.kubernetes.io/";

function nodeStatus(object: WatchedObject): string {
  const conditions = (object.status as NodeStatus | undefined)?.conditions;
  const ready = Array.isArray(conditions) && conditions.some((c) => c?.type === "Ready" && c.status === "True");
  return object.metadata?.deletionTimestamp ? "Terminating" : ready ? "Ready" : "Not Ready";
}

function nodeRoles(labels: Record<string, string>): string {
  const roles: string[] = [];
  for (const key of Object.keys(labels)) {
    if (key.startsWith(ROLE_PREFIX) && key.length > ROLE_PREFIX.length) roles.push(key.slice(ROLE_PREFIX.length));
  }
  if (labels["kubernetes.io/role"]) roles.push(labels["kubernetes.io/role"]);
  return roles.join(", ");
}

export function nodeTaints(spec: NodeSpec | undefined): string[] {
  return (spec?.taints ?? []).filter((t) => t?.key).map((t) => (t.value ? `${t.key}=${t.value}` : String(t.key)));
}

// Rows of Nodes: status, identity, allocatable amounts, and the pod counts the list adds as extras.
export const nodeRow: RowConverter = (base, object) => {
  const spec = object.spec as NodeSpec | undefined;
  const status = object.status as NodeStatus | undefined;
  const address = (type: string) => status?.addresses?.find((a) => a?.type === type)?.address ?? "";
  const info = status?.nodeInfo ?? {};
  const extra = object.headers?.extra ?? {};
  return {
    ...base,
    status: nodeStatus(object),
    unschedulable: spec?.unschedulable === true,
    roles: nodeRoles(base.labels),
    providerId: spec?.providerID ?? "",
    internalIP: address("InternalIP"),
    externalIP: address("ExternalIP"),
    taints: nodeTaints(spec).join(", "),
    conditions: sortConditions("Node", status?.conditions)
      .unhealthy.map((c) => c.reason || c.type)
      .join(", "),
    podLimits: quantityAmount(status?.allocatable?.pods),
    // Millicores and KiB, as every usage cell reads them.
    ...nodeResources(status),
    kubeletVersion: info.kubeletVersion ?? "",
    kernelVersion: info.kernelVersion ?? "",
    containerRuntimeVersion: info.containerRuntimeVersion ?? "",
    osImage: info.osImage ?? "",
    ...podFigureFields(extra),
  };
};

export const nodeStatusColors = statusColors({ Ready: "success", Terminating: "info" }, "error");

registerRowConverter("v1", "Node", nodeRow);
