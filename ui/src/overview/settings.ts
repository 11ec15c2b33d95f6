// The overviews' stored choices; anything outside the offered values reads as the default.

export const THRESHOLDS = [95, 90, 80, 70] as const;
const DEFAULT_THRESHOLD = 95;

export function readThreshold(text: string | null | undefined): number {
  const value = Number(text);
  return (THRESHOLDS as readonly number[]).includes(value) ? value : DEFAULT_THRESHOLD;
}

type UsageTarget = "limit" | "requests";
type UsageOperator = "higher" | "lower";

export interface UsagePreset {
  name: string;
  target: UsageTarget;
  value: number;
  operator: UsageOperator;
}

function preset(target: UsageTarget, value: number): UsagePreset {
  return { name: `${target}-${value}`, target, value, operator: value <= 50 ? "lower" : "higher" };
}

export const PRESET_GROUPS: { label: string; presets: UsagePreset[] }[] = [
  { label: "Close to Limit", presets: [95, 90, 80, 70].map((v) => preset("limit", v)) },
  { label: "Above Requested", presets: [200, 175, 150, 125].map((v) => preset("requests", v)) },
  { label: "Below Requested", presets: [50, 25, 10].map((v) => preset("requests", v)) },
];

const PRESETS = PRESET_GROUPS.flatMap((g) => g.presets);
const DEFAULT_PRESET = PRESETS[0];

export function presetByName(name: string): UsagePreset | undefined {
  return PRESETS.find((p) => p.name === name);
}

export function presetLabel(p: UsagePreset): string {
  return `${p.operator === "lower" ? "<" : ">"} ${p.value}% of ${p.target === "limit" ? "Limit" : "Requests"}`;
}

// The stored setting names a preset; its other fields follow from the name.
export function readPreset(text: string | null | undefined): UsagePreset {
  try {
    const stored: unknown = JSON.parse(text ?? "null");
    const name = stored && typeof stored === "object" ? (stored as { name?: unknown }).name : undefined;
    return (typeof name === "string" && presetByName(name)) || DEFAULT_PRESET;
  } catch {
    return DEFAULT_PRESET;
  }
}
