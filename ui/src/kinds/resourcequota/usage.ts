import { parseQuantity, quantityAmount, quantityText, type Resource } from "../../metrics/quantity";

export type QuotaType = "cpu" | "memory" | "storage" | "objects";

const endings = (name: string) => [`.${name}`, `.${name}-limit`, `.${name}-request`, `/${name}`, `/${name}-limit`, `/${name}-request`];
const CPU_ENDINGS = endings("cpu");
const MEMORY_ENDINGS = endings("memory");
const STORAGE_ENDINGS = [".storage", ".ephemeral-storage", "/storage", "/ephemeral-storage", "/size"];

export function quotaType(key: string): QuotaType {
  if (key === "cpu" || CPU_ENDINGS.some((e) => key.endsWith(e))) return "cpu";
  if (key === "memory" || MEMORY_ENDINGS.some((e) => key.endsWith(e))) return "memory";
  if (STORAGE_ENDINGS.some((e) => key.endsWith(e))) return "storage";
  return "objects";
}

// A count such as "10" or "2k"; any other quantity ("1Gi", "500m") by its
// value, in bytes or units; undefined for a text that is no quantity.
export const parseCount = (text: string): number | undefined => (text.trim() === "" ? 0 : quantityAmount(text));

const round2 = (v: number) => Math.round(v * 100) / 100;
const COUNT_UNITS: [number, string][] = [
  [1e18, "E"],
  [1e15, "P"],
  [1e12, "T"],
  [1e9, "G"],
  [1e6, "M"],
  [1e3, "K"],
];

export function formatCount(n: number): string {
  const unit = COUNT_UNITS.find(([size]) => Math.abs(n) >= size);
  return unit ? `${round2(n / unit[0])}${unit[1]}` : `${round2(n)}`;
}

const readAs = (resource: Resource) => (t: string) => parseQuantity(resource, t);
const showAs = (resource: Resource) => (v: number) => quantityText(resource, v);
const PARSE: Record<QuotaType, (t: string) => number | undefined> = { cpu: readAs("cpu"), memory: readAs("memory"), storage: readAs("memory"), objects: parseCount };
const FORMAT: Record<QuotaType, (v: number) => string> = { cpu: showAs("cpu"), memory: showAs("memory"), storage: showAs("memory"), objects: formatCount };

export interface QuotaUsage {
  key: string;
  type: QuotaType;
  used: string;
  hard: string;
  // 0 when either value cannot be read.
  percent: number;
  readable: boolean;
}

const textOf = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

export function quotaUsage(status: { hard?: unknown; used?: unknown }): QuotaUsage[] {
  const hard = (status.hard ?? {}) as Record<string, unknown>;
  const used = (status.used ?? {}) as Record<string, unknown>;
  if (typeof hard !== "object") return [];
  return Object.keys(hard).map((key) => {
    const type = quotaType(key);
    const usedText = textOf(used[key]) || "0";
    const hardText = textOf(hard[key]);
    const u = PARSE[type](usedText);
    const h = PARSE[type](hardText);
    if (u === undefined || h === undefined || !Number.isFinite(u) || !Number.isFinite(h))
      return { key, type, used: usedText, hard: hardText, percent: 0, readable: false };
    return { key, type, used: FORMAT[type](u), hard: FORMAT[type](h), percent: (u / (h === 0 ? 1 : h)) * 100, readable: true };
  });
}

export function quotaStatus(usage: QuotaUsage[]): "Exhausted" | "Warning" | "Normal" {
  if (usage.some((u) => u.percent >= 100)) return "Exhausted";
  if (usage.some((u) => u.percent >= 90)) return "Warning";
  return "Normal";
}
