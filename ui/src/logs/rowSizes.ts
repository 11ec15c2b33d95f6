import { stripAnsi } from "./ansi";
import { estimateHeight, NOTICE_HEIGHT, shortName, type RowLayout } from "./format";
import type { LineEntry } from "./rowHtml";
import type { LogEntry } from "./types";

export type KeyedLayout = RowLayout & { key: string };

// Text whose width is not its length in character widths (tabs, wide and
// combining characters) may wrap where the estimate says it does not.
const UNEVEN = /[^\x20-\x7e]/;

// A row's height under one layout: estimated, or measured once rendered; and
// whether it can differ from the estimate, which only measuring tells.
interface RowSize {
  key: string;
  px: number;
  uneven: boolean;
}

// The heights of a list's rows, kept per entry and layout. Without wrap a log
// row is one line high, is not measured and needs no record.
export function createRowSizes(view: { processor: "structured" | "raw"; prefix: string }, podWidth: () => number) {
  const sizes = new WeakMap<LogEntry, RowSize>();
  const sizeOf = (e: LineEntry, l: KeyedLayout): RowSize => {
    const cached = sizes.get(e);
    if (cached?.key === l.key) return cached;
    let size: RowSize;
    if (e.kind === "notice") size = { key: l.key, px: NOTICE_HEIGHT, uneven: true };
    else {
      const plain = view.processor === "raw" ? stripAnsi(e.raw) : e.bodyPlain;
      const chars = plain.length + shortName(e.pod, view.prefix).length + 1;
      // Room for the row's padding, the margins and the widest pod name.
      const widest = (plain.length + podWidth() + 4 + l.stampWidth + l.containerWidth) * l.charWidth + 48;
      size = { key: l.key, px: estimateHeight(chars, l), uneven: UNEVEN.test(plain) || widest > l.viewerWidth };
    }
    sizes.set(e, size);
    return size;
  };
  return {
    heightOf(e: LogEntry, l: KeyedLayout): number {
      if (e.kind === "mark") return NOTICE_HEIGHT;
      if (e.kind === "log" && !l.wrap) return l.lineHeight;
      return sizeOf(e, l).px;
    },
    // Whether the row's height is measured once it is laid out.
    measured(e: LogEntry, l: KeyedLayout): boolean {
      return e.kind === "notice" || (e.kind === "log" && l.wrap && sizeOf(e, l).uneven);
    },
    setMeasured(e: LineEntry, l: KeyedLayout, px: number): void {
      sizes.set(e, { ...sizeOf(e, l), px });
    },
  };
}

// The longest name among a list's rows, looking only at rows added since the
// last call; a new list or key starts over.
export function longestName(entries: () => LogEntry[], key: () => string, name: (e: LineEntry) => string): () => number {
  let seen: LogEntry[] | undefined;
  let counted = 0;
  let longest = 0;
  let seenKey = "";
  return () => {
    const list = entries();
    const k = key();
    if (list !== seen || list.length < counted || k !== seenKey) [seen, counted, longest, seenKey] = [list, 0, 0, k];
    for (; counted < list.length; counted++) {
      const e = list[counted];
      if (e.kind !== "mark") longest = Math.max(longest, name(e).length);
    }
    return longest;
  };
}
