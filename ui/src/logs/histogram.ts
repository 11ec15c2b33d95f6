import { instantMs } from "./instant";
import type { LogEntry, LogLevel } from "./types";

const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;
const BUCKET_WIDTHS = [S, 5 * S, 10 * S, 30 * S, M, 5 * M, 10 * M, 15 * M, 30 * M, H, 3 * H, 6 * H, 12 * H, D, 7 * D];
const MIN_LOG_ENTRIES = 100;
const MIN_BUCKETS = 6;

export interface Bucket {
  start: number;
  total: number;
  first: number; // index in the list of its first entry, -1 when empty
  last: number;
  levels: Partial<Record<LogLevel, number>>;
}

export interface Histogram {
  width: number;
  buckets: Bucket[];
}

// Each entry's stamp is parsed once.
const parsed = new WeakMap<LogEntry, number>();
function entryTime(e: LogEntry): number {
  let t = parsed.get(e);
  if (t === undefined) parsed.set(e, (t = instantMs(e.timestamp)));
  return t;
}

export function bucketWidth(span: number): number {
  return BUCKET_WIDTHS.find((w) => span / w <= 60) ?? 7 * D;
}

// Null when it is not to be shown: 100 log entries or fewer, or under 6 buckets.
export function buildHistogram(entries: LogEntry[], structured: boolean): Histogram | null {
  let count = 0;
  let oldest = Infinity;
  let newest = -Infinity;
  for (const e of entries) {
    if (e.kind !== "log") continue;
    const t = entryTime(e);
    if (Number.isNaN(t)) continue;
    count++;
    if (t < oldest) oldest = t;
    if (t > newest) newest = t;
  }
  if (count <= MIN_LOG_ENTRIES) return null;
  const width = bucketWidth(Math.max(1, newest - oldest));
  const start = Math.floor(oldest / width) * width;
  const n = Math.max(1, Math.ceil((newest - start + 1) / width));
  if (n < MIN_BUCKETS) return null;
  const buckets: Bucket[] = Array.from({ length: n }, (_, i) => ({ start: start + i * width, total: 0, first: -1, last: -1, levels: {} }));
  entries.forEach((e, index) => {
    if (e.kind !== "log") return;
    const t = entryTime(e);
    if (Number.isNaN(t)) return;
    const b = buckets[Math.min(n - 1, Math.floor((t - start) / width))];
    b.total++;
    if (b.first < 0) b.first = index;
    b.last = index;
    if (structured) b.levels[e.level] = (b.levels[e.level] ?? 0) + 1;
  });
  return { width, buckets };
}

const pad = (n: number) => String(n).padStart(2, "0");

export function bucketLabel(h: Histogram, index: number): string {
  const b = h.buckets;
  const date = new Date(b[index].start);
  if (b[b.length - 1].start - b[0].start + h.width > 88_200_000)
    return `${date.toLocaleString(undefined, { month: "short" })} ${date.getDate()}`;
  const hm = `${pad(date.getHours())}:${pad(date.getMinutes())}`;
  return h.width < M ? `${hm}:${pad(date.getSeconds())}` : hm;
}

// The bucket indices that carry axis labels.
export function labelIndices(n: number): number[] {
  const k = Math.min(6, n);
  if (k === 1) return [0];
  return Array.from({ length: k }, (_, i) => Math.round((i * (n - 1)) / (k - 1)));
}

// The entry a pointer position (0..1 over the bars) seeks to.
export function seekIndex(h: Histogram, position: number): number {
  const n = h.buckets.length;
  const x = Math.min(Math.max(position, 0), 1) * n;
  const index = Math.min(n - 1, Math.floor(x));
  const b = h.buckets[index];
  if (b.total > 0) return Math.min(b.last, b.first + Math.floor((x - index) * b.total));
  for (let i = index + 1; i < n; i++) if (h.buckets[i].total > 0) return h.buckets[i].first;
  for (let i = index - 1; i >= 0; i--) if (h.buckets[i].total > 0) return h.buckets[i].last;
  return 0;
}

// Where a row of the list sits on the bars, 0..1.
export function rowPosition(h: Histogram, entries: LogEntry[], row: number): number {
  const e = entries[Math.min(Math.max(row, 0), entries.length - 1)];
  if (!e) return 0;
  const t = entryTime(e);
  if (Number.isNaN(t)) return row >= entries.length - 1 ? 1 : 0;
  const n = h.buckets.length;
  const index = Math.min(n - 1, Math.max(0, Math.floor((t - h.buckets[0].start) / h.width)));
  const b = h.buckets[index];
  const fraction = b.total > 0 ? Math.min(1, Math.max(0, (row - b.first) / b.total)) : 0;
  return (index + fraction) / n;
}
