// What the pool and claim pages show of requirements, reserved amounts and trimmed YAML.
import type { StatusColor } from "../../components/statusColor";
import type { BarColor } from "../../metrics/usageBar";

type ResourceType = "cpu" | "memory" | "count";

const OPERATORS: Record<string, { word: string; color: StatusColor }> = {
  in: { word: "in", color: "success" },
  notin: { word: "not in", color: "error" },
  exists: { word: "exists", color: "success" },
  doesnotexist: { word: "does not exist", color: "error" },
  gt: { word: ">", color: "info" },
  lt: { word: "<", color: "info" },
};

// A requirement's operator as the word shown for it and that word's colour.
export function operatorWord(operator: unknown): { word: string; color: StatusColor } {
  const op = typeof operator === "string" ? operator.toLowerCase() : "";
  return Object.hasOwn(OPERATORS, op) ? OPERATORS[op] : { word: op, color: "muted" };
}

// What a key of a pool's resources or limits counts, told by its name.
function resourceType(key: string): ResourceType {
  if (key.endsWith("cpu")) return "cpu";
  if (key.endsWith("memory") || key.endsWith("storage")) return "memory";
  return "count";
}

export interface ReservedEntry {
  key: string;
  type: ResourceType;
  reserved: unknown;
  limit: unknown;
}

const ORDER: Record<ResourceType, number> = { cpu: 0, memory: 1, count: 2 };

// One entry per key of either map: CPU first, then memory, then counts, each by key.
export function reservedEntries(resources: Record<string, unknown>, limits: Record<string, unknown>): ReservedEntry[] {
  const keys = [...new Set([...Object.keys(resources), ...Object.keys(limits)])];
  return keys
    .map((key) => ({ key, type: resourceType(key), reserved: resources[key], limit: limits[key] }))
    .sort((a, b) => ORDER[a.type] - ORDER[b.type] || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

// The colour of a bar of reserved against its limit.
export const limitBarColor = (percent: number): BarColor => (percent >= 100 ? "error" : percent >= 90 ? "warning" : "neutral");

// A copy of an object without the field at the given path.
export function without(value: unknown, path: string[]): unknown {
  if (path.length === 0 || value === null || typeof value !== "object" || Array.isArray(value)) return value;
  const [head, ...rest] = path;
  if (!Object.hasOwn(value, head)) return value;
  const copy: Record<string, unknown> = { ...(value as Record<string, unknown>) };
  if (rest.length === 0) delete copy[head];
  else copy[head] = without(copy[head], rest);
  return copy;
}

export const isEmptyValue = (v: unknown) => v === undefined || v === null || (typeof v === "object" && Object.keys(v as object).length === 0);
