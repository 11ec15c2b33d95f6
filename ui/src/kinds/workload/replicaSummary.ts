import type { StatusColor } from "../../components/statusColor";
import type { Row } from "../../watch";

const COUNTS: Record<string, string[]> = {
  Deployment: ["updated", "ready", "available"],
  StatefulSet: ["updated", "ready", "available"],
  DaemonSet: ["updated", "current", "ready", "available"],
  ReplicaSet: ["ready", "available"],
  Rollout: ["updated", "ready", "available"],
};

interface SummaryPart {
  text: string;
  color?: StatusColor;
}

// "{n} desired", then the other counts, each coloured while it is off the desired one.
export function replicaSummary(kind: string, row: Row): SummaryPart[] {
  const n = (key: string) => (typeof row[key] === "number" ? (row[key] as number) : 0);
  const desired = n("desired");
  const parts: SummaryPart[] = [{ text: `${desired} desired` }];
  for (const key of COUNTS[kind] ?? []) {
    const value = n(key);
    const color = value === desired ? undefined : value === 0 ? "error" : "warning";
    parts.push({ text: `${value} ${key}`, color });
  }
  return parts;
}
