import { instantMs } from "./instant";

export type TimestampFormat = "off" | "utc" | "local";

export const PALETTE = [
  "#e879f9",
  "#818cf8",
  "#22d3ee",
  "#4ade80",
  "#c084fc",
  "#60a5fa",
  "#2dd4bf",
  "#a3e635",
  "#f472b6",
  "#a78bfa",
  "#38bdf8",
  "#34d399",
];

// One map for pod and container names: a new name takes the next colour.
export class ColourMap {
  private colours = new Map<string, string>();

  add(names: Iterable<string>): void {
    for (const n of names) if (!this.colours.has(n)) this.colours.set(n, PALETTE[this.colours.size % PALETTE.length]);
  }
  of(name: string): string {
    this.add([name]);
    return this.colours.get(name)!;
  }
}

// The longest common prefix of the names, cut back to just after its last "-".
export function namePrefix(names: string[]): string {
  if (names.length === 0) return "";
  let prefix = names[0];
  for (const n of names) {
    let i = 0;
    while (i < prefix.length && i < n.length && prefix[i] === n[i]) i++;
    prefix = prefix.slice(0, i);
  }
  return prefix.slice(0, prefix.lastIndexOf("-") + 1);
}

export function shortName(name: string, prefix: string): string {
  return prefix && name.startsWith(prefix) && name.length > prefix.length ? name.slice(prefix.length) : name;
}

export function formatStamp(stamp: string, format: TimestampFormat): string {
  if (format === "off") return "";
  let ms = instantMs(stamp);
  if (Number.isNaN(ms)) ms = Date.parse(stamp);
  if (Number.isNaN(ms)) return stamp;
  const date = new Date(ms);
  if (format === "utc") return date.toISOString();
  return date
    .toLocaleString(undefined, {
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      second: "numeric",
    })
    .replace(",", "");
}

// A mark's time: the time of day without date, fraction and "Z".
export function markTime(stamp: string): string {
  const t = stamp.indexOf("T");
  return t < 0 ? stamp : stamp.slice(t + 1, t + 9);
}

export interface RowLayout {
  wrap: boolean;
  lineHeight: number;
  charWidth: number;
  viewerWidth: number;
  stampWidth: number; // characters, with the blank; 0 when off
  containerWidth: number; // characters of the container column, with the blank; 0 when hidden
}

export const NOTICE_HEIGHT = 16;

// The height of a log row before it is measured.
export function estimateHeight(chars: number, layout: RowLayout): number {
  if (!layout.wrap || layout.viewerWidth <= 0) return layout.lineHeight;
  const total = chars + layout.stampWidth + layout.containerWidth;
  return Math.max(1, Math.ceil((total * layout.charWidth) / layout.viewerWidth)) * layout.lineHeight;
}
