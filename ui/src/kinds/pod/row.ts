import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of Pods: the base fields for now; the kind's own fields join here.
export const podRow: RowConverter = (base) => ({ ...base });

export const podStatusColors = statusColors({ Terminating: "info", ContainerCreating: "info", Pending: "warning", PodInitializing: "warning", Running: "success", Completed: "muted" }, "error");

registerRowConverter("v1", "Pod", podRow);
