import { statusColors } from "../components/statusColor";

// A workload's replica status from its ready and desired counts; the kinds
// that report an updated count pass it, and a rollout under way reads "Updating".
export function replicaStatus(ready: number, desired: number, updated?: number): string {
  if (desired === 0) return "Idle";
  if (updated !== undefined && updated !== desired) return "Updating";
  if (ready === desired) return "Running";
  if (ready === 0) return "Unavailable";
  return "Scaling";
}

// The colours of a workload's replica status (Idle, Running, Unavailable,
// Scaling, Updating), shared by the four workload kinds.
export const replicaStatusColors = statusColors({ Idle: "muted", Running: "success", Unavailable: "error" }, "warning");

// The colour of a count against the desired one, as its replica status would have it.
export const ratioColor = (count: number, desired: number) => replicaStatusColors(replicaStatus(count, desired));
