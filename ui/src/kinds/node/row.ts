import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

interface Condition {
  type?: string;
  status?: string;
}

// Rows of Nodes: the status now; the node's other fields join here.
export const nodeRow: RowConverter = (base, object) => {
  const conditions = (object.status as { conditions?: Condition[] } | undefined)?.conditions;
  const ready = Array.isArray(conditions) && conditions.some((c) => c?.type === "Ready" && c.status === "True");
  const status = object.metadata?.deletionTimestamp ? "Terminating" : ready ? "Ready" : "Not Ready";
  return { ...base, status };
};

export const nodeStatusColors = statusColors({ Ready: "success", Terminating: "info" }, "error");

registerRowConverter("v1", "Node", nodeRow);
