import type { Resource } from "./quantity";

export type BarColor = "error" | "warning" | "primary" | "success" | "neutral";

interface UsageBarInput {
  current: number;
  requests?: number;
  limit?: number;
  resource: Resource;
}

interface UsageBarModel {
  color: BarColor;
  // Percent of the bar's whole width.
  filled: number;
  // Where the requests marker stands (percent of the width), when there are requests.
  marker?: number;
  // The last 20 % of the width are dotted: there is no limit to reach.
  dotted: boolean;
  // The usage against the limit, else the requests (rounded up).
  percent: number;
}

const present = (n: number | undefined): n is number => n !== undefined && n !== null && Number.isFinite(n);

function usageBarColor({ current, requests, limit, resource }: UsageBarInput): BarColor {
  if (present(limit) && current > limit * 0.95) return "error";
  if ((present(limit) && current > limit * 0.9) || (present(requests) && current > requests)) return "warning";
  return resource === "cpu" ? "primary" : "success";
}

export function usageBarModel(input: UsageBarInput): UsageBarModel {
  const { current, requests, limit } = input;
  const hasLimit = present(limit) && limit > 0;
  const hasRequests = present(requests) && requests > 0;
  const reference = hasLimit ? limit : hasRequests ? requests : 1;
  const span = hasLimit ? 100 : 80;
  const ratio = hasLimit || hasRequests ? current / reference : 0;
  return {
    color: usageBarColor(input),
    filled: Math.min(100, Math.max(0, ratio * span)),
    marker: hasRequests ? Math.min(100, (requests / reference) * span) : undefined,
    dotted: !hasLimit,
    // The tolerance keeps 7.000000000000001 from reading 8 %; "+ 0" turns -0 into 0.
    percent: Math.ceil(ratio * 100 - 1e-9) + 0,
  };
}

// The small progress of tooltips and overviews.
export function progressColor(current: number, total: number): BarColor {
  const percent = total > 0 ? (current / total) * 100 : 0;
  return percent >= 90 ? "error" : percent >= 80 ? "warning" : "neutral";
}

export const progressWidth = (current: number, total: number) => (total > 0 ? Math.min(100, Math.max(0, (current / total) * 100)) : 0);

export const BAR_FILL: Record<BarColor, string> = {
  error: "bg-status-error",
  warning: "bg-status-warning",
  primary: "bg-accent",
  success: "bg-status-success",
  neutral: "bg-soft/60",
};
