import { produce, type SetStoreFunction } from "solid-js/store";
import type { Row } from "./types";

// The usage fields of a row. A metrics refresh changes them on every row at
// once: they are kept beside the row's store, and read through the row as
// fields that subscribe to one signal of the list (see `usageFields`).
const USAGE_FIELDS = ["cpuUsage", "memoryUsage"] as const;
type UsageField = (typeof USAGE_FIELDS)[number];
export type Usage = Record<UsageField, number | undefined>;
const isUsageField = (key: string): key is UsageField => key === "cpuUsage" || key === "memoryUsage";
const USAGE = Symbol("usage");
type HeldRow = Row & { [USAGE]: Usage };

// The usage fields of the rows of one list: each reads the row's usage and
// subscribes to `usages`, which changes once for every change of any row's
// usage. A row's store never holds them, so it creates no signal per row for
// them and a refresh of every row's usage is one write per field and one
// notification. Readers of the rows see them as fields like any other.
export function usageFields(usages: () => number): PropertyDescriptorMap {
  const field = (key: UsageField): PropertyDescriptor => ({
    enumerable: true,
    configurable: true,
    get(this: HeldRow) {
      usages();
      return this[USAGE]?.[key];
    },
  });
  return { cpuUsage: field("cpuUsage"), memoryUsage: field("memoryUsage") };
}

// Gives a stored row (the store's own object, under its proxy) its usage and
// the list's usage fields.
export function holdUsage(raw: Row, usage: Usage, fields: PropertyDescriptorMap): void {
  Object.defineProperty(raw, USAGE, { value: usage });
  Object.defineProperties(raw, fields);
}

// Takes a row's usages; true when any differs.
export function takeUsage(usage: Usage, next: Row): boolean {
  let changed = false;
  for (const key of USAGE_FIELDS) {
    const value = next[key];
    if (usage[key] === value) continue;
    usage[key] = value;
    changed = true;
  }
  return changed;
}

// Copies the new fields onto the stored row and drops the ones it lacks; the
// usages are taken apart (true when they changed).
export function overwrite(entry: { set: SetStoreFunction<Row>; usage: Usage }, next: Row): boolean {
  entry.set(
    produce((draft: Record<string, unknown>) => {
      for (const key of Object.keys(draft)) if (!isUsageField(key) && !Object.hasOwn(next, key)) delete draft[key];
      for (const [key, value] of Object.entries(next)) if (!isUsageField(key) && draft[key] !== value) draft[key] = value;
    }),
  );
  return takeUsage(entry.usage, next);
}
