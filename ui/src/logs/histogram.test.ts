import { describe, expect, it } from "vitest";
import { exportFileName, exportRows, exportText } from "./exportLogs";
import { bucketLabel, bucketWidth, buildHistogram, labelIndices, rowPosition, seekIndex } from "./histogram";
import { line } from "./testing";
import type { LogEntry, LogLevel } from "./types";

const T0 = Date.UTC(2026, 0, 2, 3, 0, 0);
const at = (ms: number, level: LogLevel = "INFO", text = "x"): LogEntry => ({
  kind: "log",
  ...line("p", new Date(ms).toISOString(), text, level),
});

describe("histogram", () => {
  it.each([
    [1, 1000],
    [60_000, 1000],
    [60_001, 5000],
    [600_000, 10_000],
    [3_600_000, 60_000],
    [86_400_000 * 60, 86_400_000],
    [86_400_000 * 61, 7 * 86_400_000],
    [86_400_000 * 1000, 7 * 86_400_000],
  ])("a span of %d ms takes buckets of %d ms", (span, width) => {
    expect(bucketWidth(span)).toBe(width);
  });

  it("puts 200 lines over 10 minutes in 10-second bars", () => {
    const entries = Array.from({ length: 200 }, (_, i) => at(T0 + i * 3000, i % 50 ? "INFO" : "ERROR"));
    const h = buildHistogram(entries, true)!;
    expect(h.width).toBe(10_000);
    expect(h.buckets.length).toBe(60);
    expect(h.buckets[0]).toMatchObject({ start: T0, total: 4, first: 0, last: 3 });
    expect(h.buckets[0].levels).toEqual({ ERROR: 1, INFO: 3 });
    expect(buildHistogram(entries, false)!.buckets[0].levels).toEqual({});
    // A click seeks to the first line of the bucket under the pointer.
    // Bucket 10 holds the lines at 102, 105 and 108 s.
    expect(h.buckets[10]).toMatchObject({ total: 3, first: 34, last: 36 });
    expect(seekIndex(h, 10 / 60)).toBe(34);
    expect(seekIndex(h, 10.5 / 60)).toBe(35);
    expect(seekIndex(h, 1)).toBe(199);
    expect(rowPosition(h, entries, 34)).toBeCloseTo(10 / 60);
    expect(rowPosition(h, entries, 35)).toBeCloseTo((10 + 1 / 3) / 60);
  });

  it("needs more than 100 log entries and 6 buckets", () => {
    expect(buildHistogram(Array.from({ length: 100 }, (_, i) => at(T0 + i * 6000)), true)).toBeNull();
    expect(buildHistogram(Array.from({ length: 101 }, () => at(T0)), true)).toBeNull();
    expect(buildHistogram(Array.from({ length: 101 }, (_, i) => at(T0 + i * 6000)), true)).not.toBeNull();
  });

  it("seeks from an empty bucket to the next line", () => {
    const entries = [...Array.from({ length: 101 }, () => at(T0)), at(T0 + 30_000), at(T0 + 50_000)];
    const h = buildHistogram(entries, true)!;
    expect(h.buckets.length).toBe(51);
    expect([h.buckets[0].total, h.buckets[15].total, h.buckets[30].total, h.buckets[50].total]).toEqual([101, 0, 1, 1]);
    expect(seekIndex(h, 15.5 / 51)).toBe(101);
    expect(seekIndex(h, 40.5 / 51)).toBe(102);
  });

  it("labels up to 6 buckets with time, seconds under a minute, or dates over a day", () => {
    expect(labelIndices(60)).toEqual([0, 12, 24, 35, 47, 59]);
    expect(labelIndices(3)).toEqual([0, 1, 2]);
    const hour = (ms: number) => {
      const d = new Date(ms);
      return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
    };
    const seconds = buildHistogram(Array.from({ length: 200 }, (_, i) => at(T0 + i * 3000)), true)!;
    expect(bucketLabel(seconds, 1)).toBe(`${hour(T0)}:10`);
    const minutes = buildHistogram(Array.from({ length: 200 }, (_, i) => at(T0 + i * 60_000)), true)!;
    expect(bucketLabel(minutes, 0)).toBe(hour(T0));
    const days = buildHistogram(Array.from({ length: 200 }, (_, i) => at(T0 + i * 3_600_000)), true)!;
    const d = new Date(T0);
    expect(bucketLabel(days, 0)).toBe(`${d.toLocaleString(undefined, { month: "short" })} ${d.getDate()}`);
  });
});

describe("export", () => {
  const entries: LogEntry[] = [
    at(T0, "WARN", '[main] said "hi"'),
    { kind: "notice", pod: "p", container: "app", timestamp: new Date(T0).toISOString(), message: "ended" },
    { kind: "mark", timestamp: new Date(T0).toISOString() },
    at(T0 + 1000, "INFO", "plain"),
  ];
  const rows = exportRows(entries);

  it.each([
    ["text", "structured", "utc", '2026-01-02T03:00:00.000Z [main] said "hi"\n2026-01-02T03:00:01.000Z plain'],
    ["text", "raw", "off", '[main] said "hi"\nplain'],
    [
      "csv",
      "structured",
      "utc",
      '"Timestamp","Pod","Container","Level","Log"\n"2026-01-02T03:00:00.000Z","p","app","WARN","said ""hi"""\n"2026-01-02T03:00:01.000Z","p","app","INFO","plain"',
    ],
    ["csv", "raw", "off", '"Timestamp","Pod","Container","Log"\n"","p","app","[main] said ""hi"""\n"","p","app","plain"'],
  ] as const)("%s in %s mode, stamps %s", (format, processor, stamps, text) => {
    expect(exportText(rows, format, processor, stamps)).toBe(text);
  });

  it("writes JSON with the stamp as received and the level only when structured", () => {
    expect(JSON.parse(exportText(rows, "json", "structured", "off"))[0]).toEqual({
      timestamp: "2026-01-02T03:00:00.000Z",
      pod: "p",
      container: "app",
      level: "WARN",
      message: 'said "hi"',
    });
    expect(JSON.parse(exportText(rows, "json", "raw", "utc"))[0]).toEqual({
      timestamp: "2026-01-02T03:00:00.000Z",
      pod: "p",
      container: "app",
      message: '[main] said "hi"',
    });
    expect(exportText(rows, "json", "raw", "utc")).toContain('\n  {\n    "timestamp"');
    expect([exportFileName("web", "csv"), exportFileName(undefined, "text")]).toEqual(["web-logs.csv", "tessaryn-logs.txt"]);
  });
});
