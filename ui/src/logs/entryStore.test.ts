import { describe, expect, it } from "vitest";
import { LogEntryStore } from "./entryStore";
import { line } from "./testing";
import type { LogEntry } from "./types";

function entries(n: number, start = 0): LogEntry[] {
  return Array.from({ length: n }, (_, i) => ({
    kind: "log" as const,
    ...line("p", "2026-01-02T03:04:05Z", `l${start + i}`, i % 2 ? "WARN" : "INFO"),
  }));
}

describe("LogEntryStore", () => {
  it.each([
    [105_000, 105_000, 0],
    [105_001, 100_000, 5_001],
  ])("holding %d entries keeps %d and drops %d", (n, kept, dropped) => {
    const store = new LogEntryStore();
    store.append(entries(n - 1));
    store.append([{ kind: "mark", timestamp: "2026-01-02T03:04:05.000Z" }]);
    expect(store.entries.length).toBe(kept);
    expect(store.dropped).toBe(dropped);
    const counted = store.entries.filter((e) => e.kind === "log").length;
    expect(store.levelCounts.INFO + store.levelCounts.WARN).toBe(counted);
  });

  it("clears entries, dropped count and level counts", () => {
    const store = new LogEntryStore();
    store.append(entries(105_001));
    store.clear();
    expect([store.entries.length, store.dropped, store.levelCounts.INFO, store.levelCounts.WARN]).toEqual([0, 0, 0, 0]);
  });

  it("places a notice by its stamp; one before the end goes into a new list", () => {
    const store = new LogEntryStore();
    const at = (s: string) => ({ kind: "notice" as const, pod: "p", container: "app", timestamp: `2026-01-02T03:04:0${s}Z`, message: s });
    store.append([at("1"), at("3")]);
    const handed = store.entries;
    store.insertByStamp(at("5"));
    expect(store.entries).toBe(handed);
    store.insertByStamp(at("3.0"));
    expect(store.entries).not.toBe(handed);
    expect(handed.map((e) => (e as { message: string }).message)).toEqual(["1", "3", "5"]);
    expect(store.entries.map((e) => (e as { message: string }).message)).toEqual(["1", "3", "3.0", "5"]);
  });
});
