import type { LevelCounts } from "./entryStore";
import { zeroCounts } from "./entryStore";
import { LEVELS, type LogEntry, type LogLevel } from "./types";

export type Processor = "structured" | "raw";
export type SearchMode = "find" | "filter" | "inverse";

interface LogFilter {
  processor: Processor;
  levels?: ReadonlySet<LogLevel>;
  text?: string;
  regex: boolean;
  caseSensitive: boolean;
  invert: boolean;
}

export interface SearchSettings {
  processor: Processor;
  levels: ReadonlySet<LogLevel>;
  term: string;
  mode: SearchMode;
  regex: boolean;
  caseSensitive: boolean;
}

export function makeFilter(s: SearchSettings): LogFilter {
  const allLevels = LEVELS.every((l) => s.levels.has(l));
  return {
    processor: s.processor,
    levels: allLevels ? undefined : s.levels,
    text: s.mode !== "find" && s.term !== "" ? s.term : undefined,
    regex: s.regex,
    caseSensitive: s.caseSensitive,
    invert: s.mode === "inverse",
  };
}

// The filter of find mode: the term alone, never inverted.
export function findFilter(s: SearchSettings): LogFilter | undefined {
  if (s.term === "") return undefined;
  return { processor: s.processor, text: s.term, regex: s.regex, caseSensitive: s.caseSensitive, invert: false };
}

type LogRow = Extract<LogEntry, { kind: "log" }>;

// Tests entries against a term. The compiled pattern is kept while term and
// flags stay the same; lower-cased texts are kept per entry and format.
export class TextMatcher {
  private pattern?: { key: string; re: RegExp | null };
  private lowered = new WeakMap<LogEntry, { raw?: string; structured?: string }>();

  matches(entry: LogRow, f: LogFilter): boolean {
    const text = f.text ?? "";
    const subject = f.processor === "raw" ? entry.raw : entry.bodyPlain;
    if (f.regex) {
      const re = this.compiled(text, f.caseSensitive);
      return re !== null && re.test(subject);
    }
    if (f.caseSensitive) return subject.includes(text);
    return this.lower(entry, f.processor, subject).includes(text.toLowerCase());
  }

  private compiled(term: string, caseSensitive: boolean): RegExp | null {
    const key = `${caseSensitive ? "c" : "i"}${term}`;
    if (this.pattern?.key !== key) {
      let re: RegExp | null;
      try {
        re = new RegExp(term, caseSensitive ? "" : "i");
      } catch {
        re = null; // a term that does not compile matches nothing
      }
      this.pattern = { key, re };
    }
    return this.pattern.re;
  }

  private lower(entry: LogEntry, processor: Processor, subject: string): string {
    let cached = this.lowered.get(entry);
    if (!cached) this.lowered.set(entry, (cached = {}));
    return (cached[processor] ??= subject.toLowerCase());
  }
}

function passes(entry: LogEntry, f: LogFilter, m: TextMatcher): boolean {
  if (entry.kind === "mark") return true;
  if (entry.kind === "notice") return !f.levels && f.text === undefined;
  if (f.levels && !f.levels.has(entry.level)) return false;
  return f.text === undefined || m.matches(entry, f) !== f.invert;
}

// A pass over a list carried from one call to the next: while the list is the
// same array, grown only at its end, and the filter is the same object, a call
// visits only the entries added since and extends the result it returned
// before; anything else starts over. Lists of entries only ever grow that way
// or are replaced.
export class CarriedPass<S> {
  private list?: readonly LogEntry[];
  private key?: LogFilter;
  private seen = 0;
  private state?: S;

  run(list: readonly LogEntry[], key: LogFilter, start: () => S, step: (state: S, entry: LogEntry, index: number) => void): S {
    if (this.state === undefined || list !== this.list || key !== this.key || list.length < this.seen) {
      this.list = list;
      this.key = key;
      this.seen = 0;
      this.state = start();
    }
    for (; this.seen < list.length; this.seen++) step(this.state, list[this.seen], this.seen);
    return this.state;
  }
}

export function filterEntries(entries: LogEntry[], f: LogFilter, m: TextMatcher, carried = new CarriedPass<LogEntry[]>()): LogEntry[] {
  if (!f.levels && f.text === undefined) return entries;
  return carried.run(entries, f, () => [], (out, e) => {
    if (passes(e, f, m)) out.push(e);
  });
}

// The counts of the level menu: the store's own without a text, else those of
// the log entries that pass the text alone.
export function levelCounts(
  entries: LogEntry[],
  storeCounts: LevelCounts,
  f: LogFilter,
  m: TextMatcher,
  carried = new CarriedPass<LevelCounts>(),
): LevelCounts {
  if (f.text === undefined) return storeCounts;
  const textOnly = { ...f, levels: undefined };
  return carried.run(entries, f, zeroCounts, (counts, e) => {
    if (e.kind === "log" && passes(e, textOnly, m)) counts[e.level]++;
  });
}

// Indices in the shown list of the log entries that the find term matches.
export function findMatches(shown: LogEntry[], f: LogFilter | undefined, m: TextMatcher, carried = new CarriedPass<number[]>()): number[] {
  if (!f) return [];
  return carried.run(shown, f, () => [], (out, e, i) => {
    if (e.kind === "log" && m.matches(e, f)) out.push(i);
  });
}
