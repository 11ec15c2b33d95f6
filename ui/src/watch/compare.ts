import type { Row, SortOrder } from "./types";

// Digits compare as numbers; accents and case are told apart.
const nameCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "variant" });

const ABSENT = 0;
const NUMBER = 1;
const TEXT = 2;

// A total order over any values a row may hold: absent, null, NaN and ""
// first, then numbers, then texts; any other value sorts as its JSON text.
function rankOf(value: unknown): number {
  if (value === undefined || value === null || value === "") return ABSENT;
  if (typeof value === "number") return Number.isNaN(value) ? ABSENT : NUMBER;
  return TEXT;
}

const textOf = (value: unknown): string => (typeof value === "string" ? value : (JSON.stringify(value) ?? String(value)));

export function compareValues(a: unknown, b: unknown): number {
  const ra = rankOf(a);
  const rb = rankOf(b);
  if (ra !== rb) return ra - rb;
  if (ra === ABSENT) return 0;
  const va = ra === NUMBER ? (a as number) : textOf(a);
  const vb = ra === NUMBER ? (b as number) : textOf(b);
  return va < vb ? -1 : va > vb ? 1 : 0;
}

function compareNames(a: unknown, b: unknown): number {
  const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));
  return nameCollator.compare(text(a), text(b));
}

// The value a sort column reads from a row: a field, or one label or annotation.
export function sortValue(row: Row, by: string): unknown {
  if (by.startsWith("labels.")) return row.labels?.[by.slice("labels.".length)];
  if (by.startsWith("annotations.")) return row.annotations?.[by.slice("annotations.".length)];
  return row[by];
}

// The order of two sort values (as sortValue reads them) under a sort order.
export function valueComparator(sort: SortOrder): (a: unknown, b: unknown) => number {
  const compare = sort.by === "name" ? compareNames : compareValues;
  const sign = sort.dir === "desc" ? -1 : 1;
  return (a, b) => sign * compare(a, b);
}

export function rowComparator(sort: SortOrder): (a: Row, b: Row) => number {
  const compare = valueComparator(sort);
  return (a, b) => compare(sortValue(a, sort.by), sortValue(b, sort.by));
}
