import { ansiSegments, type Segment } from "./ansi";

export interface Highlight {
  term: string;
  regex: boolean;
  caseSensitive: boolean;
}

// The pattern that marks occurrences; null when the term does not compile.
export class HighlightPattern {
  private last?: { key: string; re: RegExp | null };

  get(h: Highlight | undefined): RegExp | null {
    if (!h || h.term === "") return null;
    const key = `${h.regex ? "r" : "p"}${h.caseSensitive ? "c" : "i"}${h.term}`;
    if (this.last?.key !== key) {
      const source = h.regex ? h.term : h.term.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");
      let re: RegExp | null;
      try {
        re = new RegExp(source, h.caseSensitive ? "g" : "gi");
      } catch {
        re = null;
      }
      this.last = { key, re };
    }
    return this.last.re;
  }
}

// [start, end) ranges of the plain text the pattern matches.
function matchRanges(plain: string, re: RegExp | null): [number, number][] {
  if (!re) return [];
  const out: [number, number][] = [];
  re.lastIndex = 0;
  for (let m = re.exec(plain); m; m = re.exec(plain)) {
    if (m[0] === "") {
      re.lastIndex++;
      continue;
    }
    out.push([m.index, m.index + m[0].length]);
  }
  return out;
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&${{ "&": "amp", "<": "lt", ">": "gt", '"': "quot", "'": "#39" }[c]};`);
}

function piece(text: string, cls: string | null, marked: boolean): string {
  let html = escapeHtml(text);
  if (marked) html = `<mark>${html}</mark>`;
  return cls ? `<span class="${cls}">${html}</span>` : html;
}

// The HTML of one shown text: colour spans from its sequences (when `colour`)
// and marks over the ranges the pattern finds in its plain text. Every piece
// of text is escaped; no text reaches an attribute.
export function renderText(text: string, re: RegExp | null, colour = true): string {
  const segments: Segment[] = colour && text.includes("\x1b[") ? ansiSegments(text) : [{ text: ansiFree(text), cls: null }];
  const plain = segments.map((s) => s.text).join("");
  const ranges = matchRanges(plain, re);
  if (ranges.length === 0 && segments.length === 1 && !segments[0].cls) return escapeHtml(plain);
  let out = "";
  let pos = 0;
  let r = 0;
  for (const seg of segments) {
    const end = pos + seg.text.length;
    let at = pos;
    while (at < end) {
      while (r < ranges.length && ranges[r][1] <= at) r++;
      const range = ranges[r];
      const inside = range !== undefined && range[0] <= at;
      const stop = Math.min(end, range === undefined ? end : inside ? range[1] : range[0]);
      out += piece(seg.text.slice(at - pos, stop - pos), seg.cls, inside);
      at = stop;
    }
    pos = end;
  }
  return out;
}

function ansiFree(text: string): string {
  return text.includes("\x1b[") ? ansiSegments(text).map((s) => s.text).join("") : text;
}

// Least recently used first out.
class LruCache<V> {
  private map = new Map<string, V>();
  constructor(private capacity: number) {}

  get(key: string): V | undefined {
    const v = this.map.get(key);
    if (v !== undefined) {
      this.map.delete(key);
      this.map.set(key, v);
    }
    return v;
  }
  set(key: string, value: V): void {
    this.map.delete(key);
    this.map.set(key, value);
    if (this.map.size > this.capacity) this.map.delete(this.map.keys().next().value as string);
  }
  get size(): number {
    return this.map.size;
  }
}

const RENDER_CACHE_SIZE = 10_000;

export class LineRenderer {
  private cache = new LruCache<string>(RENDER_CACHE_SIZE);
  private pattern = new HighlightPattern();

  html(text: string, highlight: Highlight | undefined, colour = true): string {
    const hk = highlight && highlight.term ? `${highlight.regex ? 1 : 0}${highlight.caseSensitive ? 1 : 0}${highlight.term}` : "";
    const key = `${colour ? 1 : 0}\0${hk}\0${text}`;
    let html = this.cache.get(key);
    if (html === undefined) {
      html = renderText(text, this.pattern.get(highlight), colour);
      this.cache.set(key, html);
    }
    return html;
  }
}
