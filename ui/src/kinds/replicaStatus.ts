import { statusColors } from "../components/statusColor";

// The colours of a workload's replica status (Idle, Running, Unavailable,
// Scaling, Updating), shared by the four workload kinds.
export const replicaStatusColors = statusColors({ Idle: "muted", Running: "success", Unavailable: "error" }, "warning");
