import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// "Terminating" once deletion began, else the phase the cluster reports.
export const namespaceRow: RowConverter = (base, object) => {
  const phase = (object.status as { phase?: unknown } | undefined)?.phase;
  const status = object.metadata?.deletionTimestamp ? "Terminating" : typeof phase === "string" && phase ? phase : "Unknown";
  return { ...base, status };
};

export const namespaceStatusColors = statusColors({ Active: "success", Terminating: "info" }, "warning");

registerRowConverter("v1", "Namespace", namespaceRow);
