import type { Row } from "../watch";

export const HOUR_MS = 3_600_000;

interface WarningSum {
  reason: string;
  count: number;
  // ISO time of the latest event of this reason.
  lastSeen: string;
}

// Warnings of the last hour summed per reason, latest first; events about nodes are left out.
export function recentWarnings(events: readonly Row[], now: number): { sums: WarningSum[]; total: number } {
  const byReason = new Map<string, WarningSum>();
  for (const e of events) {
    if (e.regardingKind === "Node") continue;
    const lastSeen = String(e.lastSeen ?? "");
    const at = Date.parse(lastSeen);
    if (Number.isNaN(at) || now - at > HOUR_MS) continue;
    const reason = String(e.reason ?? "");
    const count = typeof e.count === "number" ? e.count : 1;
    const sum = byReason.get(reason);
    if (!sum) byReason.set(reason, { reason, count, lastSeen });
    else {
      sum.count += count;
      if (Date.parse(sum.lastSeen) < at) sum.lastSeen = lastSeen;
    }
  }
  const sums = [...byReason.values()].sort((a, b) => Date.parse(b.lastSeen) - Date.parse(a.lastSeen));
  return { sums, total: sums.reduce((n, s) => n + s.count, 0) };
}

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
