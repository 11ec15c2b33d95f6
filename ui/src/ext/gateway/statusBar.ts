import type { StatusColor, StatusColors } from "../../components/statusColor";

interface StatusCount {
  status: string;
  count: number;
  color: StatusColor;
}

const ORDER: StatusColor[] = ["success", "warning", "error", "info", "muted"];

// Rows' statuses counted in order of first appearance, without those shown muted;
// the bar's segments join the statuses of one colour, in the order of ORDER.
export function statusSegments(statuses: string[], colors: StatusColors): { counts: StatusCount[]; segments: { color: StatusColor; count: number }[] } {
  const counts = new Map<string, StatusCount>();
  for (const status of statuses) {
    const color = colors(status);
    if (color === "muted") continue;
    const c = counts.get(status);
    if (c) c.count++;
    else counts.set(status, { status, count: 1, color });
  }
  const all = [...counts.values()];
  const segments = ORDER.map((color) => ({ color, count: all.filter((c) => c.color === color).reduce((n, c) => n + c.count, 0) })).filter((s) => s.count > 0);
  return { counts: all, segments };
}
