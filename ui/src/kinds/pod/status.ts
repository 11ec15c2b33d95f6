import { statusColors } from "../../components/statusColor";

type Json = Record<string, unknown>;
export const obj = (v: unknown): Json => (v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
export const list = (v: unknown): Json[] => (Array.isArray(v) ? v.map(obj) : []);
export const text = (v: unknown): string => (typeof v === "string" ? v : "");

// What one container status says it is doing.
export function containerStateText(status: unknown): string {
  const state = obj(obj(status).state);
  const waiting = text(obj(state.waiting).reason);
  if (waiting) return waiting;
  const terminated = text(obj(state.terminated).reason);
  if (terminated) return terminated;
  if (state.running !== undefined && state.running !== null) return "Running";
  return "Unknown";
}

// Why a pod is not running, or that it is: the first rule that applies.
export function podStatus(pod: unknown): string {
  const p = obj(pod);
  const meta = obj(p.metadata);
  const status = obj(p.status);
  if (meta.deletionTimestamp) return "Terminating";
  if (text(status.reason)) return text(status.reason);
  const unscheduled = list(status.conditions).find((c) => c.type === "PodScheduled" && c.status === "False");
  if (unscheduled && text(unscheduled.reason)) return text(unscheduled.reason);
  for (const init of list(status.initContainerStatuses)) {
    const state = containerStateText(init);
    if (state !== "Completed" && state !== "PodInitializing") return state;
  }
  const states = list(status.containerStatuses).map(containerStateText);
  if (states.length > 0 && states.every((s) => s === "Completed")) return "Completed";
  const first = states.find((s) => s !== "Running" && s !== "Completed");
  if (first) return first;
  return text(status.phase) || "Unknown";
}

export const podStatusColors = statusColors(
  { Terminating: "info", ContainerCreating: "info", Pending: "warning", PodInitializing: "warning", Running: "success", Completed: "muted" },
  "error",
);
