import { describe, expect, it } from "vitest";
import { zeroCounts } from "./entryStore";
import { CarriedPass, filterEntries, findFilter, findMatches, levelCounts, makeFilter, TextMatcher, type SearchSettings } from "./filter";
import { line } from "./testing";
import { LEVELS, type LogEntry, type LogLevel } from "./types";

const log = (text: string, level: LogLevel = "INFO", raw = text): LogEntry => ({
  kind: "log",
  ...line("p", "2026-01-02T03:04:05Z", text, level),
  raw,
});
const notice: LogEntry = { kind: "notice", pod: "p", container: "app", timestamp: "2026-01-02T03:04:06Z", message: "ended" };
const mark: LogEntry = { kind: "mark", timestamp: "2026-01-02T03:04:07.000Z" };

// 60 lines, 7 of them with "timeout", 2 of those as "Timeout".
const sixty: LogEntry[] = Array.from({ length: 60 }, (_, i) =>
  log(i % 8 === 0 && i < 56 ? `${i < 16 ? "Timeout" : "timeout"} after ${i}s` : `ok ${i}`, i % 3 ? "INFO" : "WARN"),
);

const settings = (s: Partial<SearchSettings>): SearchSettings => ({
  processor: "structured",
  levels: new Set(LEVELS),
  term: "",
  mode: "find",
  regex: false,
  caseSensitive: false,
  ...s,
});

describe("filter and find", () => {
  it.each([
    ["find", "timeout", false, false, 7],
    ["find", "timeout", true, false, 5],
    ["find", "time(out", false, true, 0],
    ["find", "t[i]meout", false, true, 7],
  ] as const)("%s %j (case %s, regex %s): %d matches", (mode, term, caseSensitive, regex, n) => {
    const m = new TextMatcher();
    const s = settings({ mode, term, caseSensitive, regex });
    const shown = filterEntries(sixty, makeFilter(s), m);
    expect(shown).toBe(sixty); // find leaves the list whole
    expect(findMatches(shown, findFilter(s), m)).toHaveLength(n);
  });

  it.each([
    ["filter", 7],
    ["inverse", 53],
  ] as const)("%s mode shows %d logs", (mode, n) => {
    const m = new TextMatcher();
    expect(filterEntries(sixty, makeFilter(settings({ mode, term: "timeout" })), m)).toHaveLength(n);
  });

  it("keeps marks always and notices only without levels and text", () => {
    const m = new TextMatcher();
    const entries = [log("a"), notice, mark, log("b", "ERROR")];
    expect(filterEntries(entries, makeFilter(settings({})), m)).toBe(entries);
    expect(filterEntries(entries, makeFilter(settings({ levels: new Set(["ERROR"]) })), m)).toEqual([mark, entries[3]]);
    expect(filterEntries(entries, makeFilter(settings({ mode: "filter", term: "a" })), m)).toEqual([entries[0], mark]);
  });

  it("matches raw text in raw mode and the parsed body in structured mode; levels apply in both", () => {
    const m = new TextMatcher();
    const e = log("message", "ERROR", "2026 E raw-only message");
    const levels = new Set<LogLevel>(["ERROR"]);
    for (const processor of ["structured", "raw"] as const) {
      expect(filterEntries([e, log("x")], makeFilter(settings({ processor, levels })), m)).toEqual([e]);
    }
    expect(filterEntries([e], makeFilter(settings({ processor: "raw", mode: "filter", term: "raw-only" })), m)).toEqual([e]);
    expect(filterEntries([e], makeFilter(settings({ mode: "filter", term: "raw-only" })), m)).toEqual([]);
  });

  it("counts levels from the store without a text, else from the text's matches", () => {
    const m = new TextMatcher();
    const store = { ...zeroCounts(), INFO: 40, WARN: 20 };
    expect(levelCounts(sixty, store, makeFilter(settings({ levels: new Set(["WARN"]) })), m)).toBe(store);
    const counted = levelCounts(sixty, store, makeFilter(settings({ mode: "filter", term: "timeout", levels: new Set(["WARN"]) })), m);
    expect(counted.INFO + counted.WARN).toBe(7);
  });

  it("goes on over a list that grew at its end, and starts again for another list or filter", () => {
    const m = new TextMatcher();
    const f = makeFilter(settings({ mode: "filter", term: "timeout" }));
    const find = findFilter(settings({ term: "timeout" }));
    const list = sixty.slice(0, 20);
    const [shown, matches] = [new CarriedPass<LogEntry[]>(), new CarriedPass<number[]>()];
    const first = filterEntries(list, f, m, shown);
    expect(first).toHaveLength(3);
    expect(findMatches(list, find, m, matches)).toEqual([0, 8, 16]);
    list.push(...sixty.slice(20));
    expect(filterEntries(list, f, m, shown)).toBe(first);
    expect(first).toEqual(filterEntries(sixty, f, m));
    expect(findMatches(list, find, m, matches)).toEqual(findMatches(sixty, find, m));

    const fewer = sixty.slice(0, 10);
    expect(filterEntries(fewer, f, m, shown)).toHaveLength(2);
    const inverse = makeFilter(settings({ mode: "inverse", term: "timeout" }));
    expect(filterEntries(fewer, inverse, m, shown)).toHaveLength(8);
  });
});
