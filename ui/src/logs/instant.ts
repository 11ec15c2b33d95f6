// Time stamps as instants. Streams drop trailing fraction zeros, so the text
// "…:05Z" sorts after "…:05.5Z": order by the parsed instant, never by text.

interface Instant {
  ms: number; // whole milliseconds since the epoch
  ns: number; // nanoseconds within the millisecond
}

const STAMP = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):?(\d{2}))$/;

function parseInstant(text: string): Instant | null {
  const m = STAMP.exec(text);
  if (!m) return null;
  const [, y, mo, d, h, mi, s, frac = "", , sign, oh, om] = m;
  let ms = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s);
  if (Number.isNaN(ms)) return null;
  if (sign) ms -= (sign === "-" ? -1 : 1) * (+oh * 60 + +om) * 60_000;
  const nanos = Number(frac.padEnd(9, "0"));
  return { ms: ms + Math.floor(nanos / 1e6), ns: nanos % 1e6 };
}

// Milliseconds since the epoch, or NaN for a text that is not a time stamp.
export function instantMs(text: string): number {
  const i = parseInstant(text);
  return i ? i.ms : NaN;
}

function compareParsed(a: string, x: Instant | null, b: string, y: Instant | null): number {
  if (x && y) return x.ms - y.ms || x.ns - y.ns;
  if (x) return -1;
  if (y) return 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Earlier instants first; unparsable stamps after every parsable one, by text.
export function compareStamps(a: string, b: string): number {
  return compareParsed(a, parseInstant(a), b, parseInstant(b));
}

// A stable sort of records by their time stamps.
export function sortByStamp<T extends { timestamp: string }>(items: T[]): T[] {
  return items
    .map((item, index) => ({ item, index, at: parseInstant(item.timestamp) }))
    .sort((p, q) => compareParsed(p.item.timestamp, p.at, q.item.timestamp, q.at) || p.index - q.index)
    .map((p) => p.item);
}
