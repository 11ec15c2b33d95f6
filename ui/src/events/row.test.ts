import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../watch";
import { eventRow } from "./row";

const T0 = "2026-03-01T10:00:00.000000Z";
const T2 = "2026-03-01T10:02:00Z";

const row = (fields: Record<string, unknown>) => {
  const object: WatchedObject = { metadata: { name: "e", namespace: "ns" }, headers: { context: "c" }, ...fields };
  return eventRow(baseRow(object), object, undefined);
};

describe("eventRow", () => {
  it.each([
    ["a series", { eventTime: T0, series: { count: 5, lastObservedTime: T2 }, deprecatedCount: 9, deprecatedLastTimestamp: "2026-03-01T11:00:00Z" }, 5, "2026-03-01T10:00:00.000Z", "2026-03-01T10:02:00.000Z", 120],
    ["only the deprecated fields", { deprecatedCount: 3, deprecatedFirstTimestamp: "2026-03-01T09:00:00Z", deprecatedLastTimestamp: "2026-03-01T09:00:30Z" }, 3, "2026-03-01T09:00:00.000Z", "2026-03-01T09:00:30.000Z", 30],
    ["a series without its time", { eventTime: T0, series: { count: 2 }, deprecatedLastTimestamp: T2 }, 2, "2026-03-01T10:00:00.000Z", "2026-03-01T10:02:00.000Z", 120],
    ["only eventTime", { eventTime: T0 }, 1, "2026-03-01T10:00:00.000Z", "2026-03-01T10:00:00.000Z", 0],
    ["no time at all", { series: null, deprecatedCount: 0 }, 1, "", "", 0],
  ])("with %s", (_, fields, count, firstSeen, lastSeen, intervalSeconds) => {
    expect(row(fields)).toMatchObject({ count, firstSeen, lastSeen, intervalSeconds });
  });

  it("reads what the event is about, its reason and its note, and empty texts when absent", () => {
    expect(row({ type: "Warning", reason: "BackOff", note: "<b>x</b>", regarding: { apiVersion: "apps/v1", kind: "Deployment", name: "web", namespace: "ns" } })).toMatchObject({
      context: "c",
      type: "Warning",
      reason: "BackOff",
      message: "<b>x</b>",
      regarding: "Deployment: web",
      involvedObject: "Deployment: web",
      regardingApiVersion: "apps/v1",
      regardingKind: "Deployment",
      regardingName: "web",
      regardingNamespace: "ns",
    });
    expect(row({})).toMatchObject({ type: "", reason: "", message: "", regarding: ": ", regardingApiVersion: "", regardingNamespace: "" });
  });
});
