import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { count, list, obj, text } from "../../kindkit/workloadFields";

// The API server's default when a Job leaves it out.
const DEFAULT_BACKOFF_LIMIT = 6;

export function jobStatus(status: Record<string, unknown>): string {
  if (count(status.active) === 0 && count(status.succeeded) === 0 && count(status.failed) === 0) return "Pending";
  const holding = list(status.conditions).map(obj).filter((c) => c.status === "True");
  const last = holding.at(-1);
  if (!last) return "Running";
  const word = text(last.reason) || text(last.type) || "Unknown";
  return word === "CompletionsReached" ? "Complete" : word;
}

// "{h}h {m}m", "{m}m {s}s" or "{s}s", leaving out a zero second part.
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h >= 1) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  if (m >= 1) return s > 0 ? `${m}m ${s}s` : `${m}m`;
  return `${s}s`;
}

// Milliseconds from start to completion, or to `now` while the Job runs.
export function jobDuration(startTime: string | undefined, completionTime: string | undefined, now: number): number | undefined {
  const start = startTime ? Date.parse(startTime) : NaN;
  if (Number.isNaN(start)) return undefined;
  const end = completionTime ? Date.parse(completionTime) : NaN;
  return (Number.isNaN(end) ? now : end) - start;
}

export const jobRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const firstCondition = obj(list(status.conditions)[0]);
  const startTime = text(status.startTime) || undefined;
  const completionTime = text(status.completionTime) || text(firstCondition.lastTransitionTime) || undefined;
  const owner = obj(list(object.metadata?.ownerReferences)[0]);
  return {
    ...base,
    status: jobStatus(status),
    failures: count(status.failed),
    backoffLimit: typeof spec.backoffLimit === "number" ? spec.backoffLimit : DEFAULT_BACKOFF_LIMIT,
    succeeded: count(status.succeeded),
    completions: typeof spec.completions === "number" ? spec.completions : 1,
    duration: jobDuration(startTime, completionTime, Date.now()),
    startTime,
    completionTime,
    ownerApiVersion: text(owner.apiVersion) || undefined,
    ownerKind: text(owner.kind) || undefined,
    ownerName: text(owner.name) || undefined,
  };
};

export const jobStatusColors = statusColors({ Suspended: "warning", Pending: "warning", SuccessCriteriaMet: "muted", Complete: "muted", Running: "success" }, "error");

registerRowConverter("batch/v1", "Job", jobRow);
