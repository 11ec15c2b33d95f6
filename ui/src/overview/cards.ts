import type { StatusColor } from "../components/statusColor";
import type { Row } from "../watch";

// Statuses and bar segments go in this order.
const COLOR_ORDER: StatusColor[] = ["success", "warning", "error", "info", "muted"];

// A row's colour on its kind's card; a kind without one is muted.
export type RowColor = (row: Row) => StatusColor;

interface StatusGroup {
  status: string;
  count: number;
  color: StatusColor;
}

interface CardSummary {
  groups: StatusGroup[];
  // Rows of the groups that are not muted.
  total: number;
  // One per colour of those groups, each its share of the total (0..1).
  segments: { color: StatusColor; share: number }[];
}

const statusOf = (row: Row) => String(row.status ?? "");

// A kind's colours of status words as a card's row colours.
export const byStatus = (colors: (status: string) => StatusColor): RowColor => (row) => colors(statusOf(row));

// Rows by status; a group takes the colour of its first row.
export function summarizeCard(rows: readonly Row[], colorOf: RowColor | undefined): CardSummary {
  const byStatus = new Map<string, StatusGroup>();
  for (const row of rows) {
    const status = statusOf(row);
    const group = byStatus.get(status);
    if (group) group.count++;
    else byStatus.set(status, { status, count: 1, color: colorOf ? colorOf(row) : "muted" });
  }
  const rank = (c: StatusColor) => COLOR_ORDER.indexOf(c);
  const groups = [...byStatus.values()].sort((a, b) => rank(a.color) - rank(b.color));
  const counted = groups.filter((g) => g.color !== "muted");
  const total = counted.reduce((n, g) => n + g.count, 0);
  const perColor = new Map<StatusColor, number>();
  for (const g of counted) perColor.set(g.color, (perColor.get(g.color) ?? 0) + g.count);
  const segments = total === 0 ? [] : [...perColor].map(([color, count]) => ({ color, share: count / total }));
  return { groups, total, segments };
}

// Blanks and the query language's own characters need a phrase.
const NEEDS_PHRASE = /[\s|!()"/*]/;

// A "key=value" term of the list filter that matches just that value: as a
// phrase when the value holds a blank or a query character, so that "Not Ready"
// is not read as two words. A phrase cannot hold a quote, so quotes drop out.
export function filterTerm(key: "status" | "reason", value: string): string {
  const term = `${key}=${value}`;
  return NEEDS_PHRASE.test(value) ? `"${term.replaceAll('"', "")}"` : term;
}

// The tab path of a list opened with a filter.
export function filteredListPath(listPath: string, filter: string): string {
  return `${listPath}?filter=${encodeURIComponent(filter)}`;
}

export const CARD_LOADING_SHOWN_MS = 3000;

// A card shows once it has rows or a failure, or after loading for a while.
export function cardShown(input: { rows: number; failed: boolean; loading: boolean; loadingLong: boolean }): boolean {
  return input.rows > 0 || input.failed || (input.loading && input.loadingLong);
}
