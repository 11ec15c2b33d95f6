import { countText, plural } from "../components/plural";

// The plural of a kind in titles: "Pods", "Ingresses", "NetworkPolicies".
export function kindsTitle(kind: string): string {
  return plural(kind, 2);
}

// "{total} {Kinds}", nothing while the list is empty.
export function rowCountText(total: number, kind: string): string {
  return total === 0 ? "" : countText(total, kind);
}

export function emptyText(kind: string): string {
  return `No ${plural(kind, 0)}`;
}

// "{selected} of {total} selected", "{shown} of {total} {Kinds}" while the
// filter hides rows, else "{total} {Kinds}"; nothing while the list is empty.
export function listCountText(selected: number, shown: number, total: number, kind: string): string {
  if (total === 0) return "";
  if (selected > 0) return `${selected} of ${total} selected`;
  if (shown < total) return `${shown} of ${total} ${plural(kind, total)}`;
  return rowCountText(total, kind);
}
