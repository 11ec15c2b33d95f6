import { registerRowConverter, type RowConverter } from "../watch";

export const EVENT_API_VERSION = "events.k8s.io/v1";
export const EVENT_KIND = "Event";

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const record = (v: unknown): Record<string, unknown> => (v !== null && typeof v === "object" ? (v as Record<string, unknown>) : {});

// A time as one ISO form (so that texts sort as times), or "" when unreadable.
function isoTime(v: unknown): string {
  if (typeof v !== "string" || v === "") return "";
  const t = Date.parse(v);
  return Number.isNaN(t) ? "" : new Date(t).toISOString();
}

function positive(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined;
}

// Rows of events: what the event is about, how often it happened and when it was seen first and last.
export const eventRow: RowConverter = (base, object) => {
  const regarding = record(object.regarding);
  const series = object.series === undefined || object.series === null ? undefined : record(object.series);
  const regardingKind = text(regarding.kind);
  const regardingName = text(regarding.name);
  const firstSeen = isoTime(object.eventTime) || isoTime(object.deprecatedFirstTimestamp);
  const lastSeen = isoTime(series?.lastObservedTime) || isoTime(object.deprecatedLastTimestamp) || firstSeen;
  const span = firstSeen && lastSeen ? Date.parse(lastSeen) - Date.parse(firstSeen) : 0;
  const label = `${regardingKind}: ${regardingName}`;
  return {
    ...base,
    type: text(object.type),
    regarding: label,
    // The key of the "Object" column.
    involvedObject: label,
    regardingApiVersion: text(regarding.apiVersion),
    regardingKind,
    regardingName,
    regardingNamespace: text(regarding.namespace),
    reason: text(object.reason),
    message: text(object.note),
    count: positive(series?.count) ?? positive(object.deprecatedCount) ?? 1,
    firstSeen,
    lastSeen,
    intervalSeconds: Math.max(0, Math.floor(span / 1000)),
  };
};

registerRowConverter(EVENT_API_VERSION, EVENT_KIND, eventRow);
