import { statusColors, type StatusColor } from "../../components/statusColor";
import { list, obj, text, type Json } from "../../kindkit/workloadFields";

// Rollout and analysis rules: status colours, the weight a canary stands at,
// pause countdowns, step labels, analysis counts and template differences.

export const rolloutPhaseColors = statusColors({ Healthy: "success", Progressing: "warning", Paused: "info", Degraded: "error" }, "muted");

export const analysisPhaseColors = statusColors(
  { Successful: "success", Running: "info", Pending: "muted", Failed: "error", Error: "error", Inconclusive: "warning" },
  "muted",
);

type Strategy = "Canary" | "BlueGreen" | "Unknown";

export function rolloutStrategy(spec: Json): Strategy {
  const strategy = obj(spec.strategy);
  if (strategy.canary !== undefined && strategy.canary !== null) return "Canary";
  if (strategy.blueGreen !== undefined && strategy.blueGreen !== null) return "BlueGreen";
  return "Unknown";
}

export const canarySteps = (spec: Json): Json[] => list(obj(obj(spec.strategy).canary).steps).map(obj);

// The setWeight of the nearest step at or before the current one that sets a
// number; a degraded rollout has aborted and stands at no weight.
export function rolloutWeight(steps: Json[], currentStepIndex: number, phase: string): number | undefined {
  if (phase === "Degraded") return undefined;
  for (let i = Math.min(currentStepIndex, steps.length - 1); i >= 0; i--) {
    const w = steps[i].setWeight;
    if (typeof w === "number" && Number.isFinite(w)) return w;
  }
  return undefined;
}

// A step's pause in seconds: a number is seconds; a text adds up its "{n}h",
// "{n}m" and "{n}s" parts, or without any is read as a whole number (else 0).
export function pauseSeconds(duration: unknown): number {
  if (typeof duration === "number") return Number.isFinite(duration) ? duration : 0;
  if (typeof duration !== "string") return 0;
  const factors: Record<string, number> = { h: 3600, m: 60, s: 1 };
  let total = 0;
  let found = false;
  for (const m of duration.matchAll(/(\d+)([hms])/g)) {
    total += Number(m[1]) * factors[m[2]];
    found = true;
  }
  if (found) return total;
  const n = /^\s*-?\d+\s*$/.test(duration) ? Number.parseInt(duration, 10) : NaN;
  return Number.isFinite(n) ? n : 0;
}

// Seconds of a pause left at `now`, from the pause's start and its duration.
export const pauseRemaining = (startTime: string, duration: unknown, now: number): number =>
  Math.floor((Date.parse(startTime) + pauseSeconds(duration) * 1000 - now) / 1000);

export function remainingText(seconds: number): string {
  if (!(seconds > 0)) return "continuing…";
  if (seconds < 60) return `${seconds}s remaining`;
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  return h > 0 ? `${h}h ${m}m remaining` : `${m}m ${s}s remaining`;
}

export function stepLabel(step: Json): string {
  if (step.setWeight !== undefined) return `Set Weight: ${String(step.setWeight)}%`;
  if (step.pause !== undefined) {
    const duration = obj(step.pause).duration;
    return duration !== undefined && duration !== null && duration !== "" ? `Pause: ${String(duration)}` : "Pause";
  }
  if (step.analysis !== undefined) return "Analysis";
  if (step.experiment !== undefined) return "Experiment";
  if (step.setHeaderRoute !== undefined) return `Set Header Route: ${text(obj(step.setHeaderRoute).name)}`;
  return "Unknown Step";
}

// The duration of a pause step, undefined for other steps and pauses without one.
export function stepPauseDuration(step: Json | undefined): unknown {
  const pause = step?.pause;
  if (pause === undefined || pause === null) return undefined;
  const d = obj(pause).duration;
  return d === "" || d === null ? undefined : d;
}

interface MetricTally {
  name: string;
  successful: number;
  expected: number;
  color: StatusColor;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// One line per metric result of an analysis run: its successes against what the
// run expects (count less failure limit, never below 0).
export function metricTallies(run: Json): MetricTally[] {
  const specs = new Map(list(obj(run.spec).metrics).map((m) => [text(obj(m).name), obj(m)] as const));
  return list(obj(run.status).metricResults).map((r) => {
    const result = obj(r);
    const name = text(result.name);
    const metric = specs.get(name) ?? {};
    const expected = Math.max(0, num(metric.count) - num(metric.failureLimit));
    const successful = num(result.successful);
    const color: StatusColor = expected === 0 ? "muted" : successful === expected ? "success" : successful > 0 ? "warning" : "error";
    return { name: name || "Unnamed metric", successful, expected, color };
  });
}

// The analysis run's results counted by outcome.
export function resultCounts(run: Json): { success: number; failure: number; inconclusive: number } {
  const phases = list(obj(run.status).metricResults).map((r) => text(obj(r).phase));
  const n = (...words: string[]) => phases.filter((p) => words.includes(p)).length;
  return { success: n("Successful"), failure: n("Failed", "Error"), inconclusive: n("Inconclusive") };
}

interface FieldChange {
  path: string;
  before: string;
  after: string;
}

// A leaf as the changes table shows it: texts as they are, numbers and
// booleans as text, anything else as JSON, absent as empty.
export function leafText(v: unknown): string {
  if (v === undefined) return "";
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "boolean") return String(v);
  return JSON.stringify(v);
}

const isObject = (v: unknown): v is Json => v !== null && typeof v === "object" && !Array.isArray(v);
const MAX_DIFF_DEPTH = 64;

// Every leaf that differs between two pod templates, named by its path
// ("containers[0].image"): objects by the union of their keys, lists by index.
export function templateChanges(before: unknown, after: unknown): FieldChange[] {
  const out: FieldChange[] = [];
  const walk = (a: unknown, b: unknown, path: string, depth: number) => {
    if (depth < MAX_DIFF_DEPTH && isObject(a) && isObject(b)) {
      for (const key of new Set([...Object.keys(a), ...Object.keys(b)])) walk(a[key], b[key], path ? `${path}.${key}` : key, depth + 1);
      return;
    }
    if (depth < MAX_DIFF_DEPTH && Array.isArray(a) && Array.isArray(b)) {
      for (let i = 0; i < Math.max(a.length, b.length); i++) walk(a[i], b[i], `${path}[${i}]`, depth + 1);
      return;
    }
    const x = leafText(a);
    const y = leafText(b);
    if (x !== y) out.push({ path, before: x, after: y });
  };
  walk(before, after, "", 0);
  return out;
}

// The provider a metric asks: the first key of `provider`, capitalised.
export function providerType(provider: unknown): string {
  const key = Object.keys(obj(provider))[0];
  return key ? key[0].toUpperCase() + key.slice(1) : "Unknown";
}

// The lines that say what a provider measures: a Prometheus query, a web call.
export function providerDetails(provider: unknown): { label: string; value: string }[] {
  const p = obj(provider);
  const out: { label: string; value: string }[] = [];
  const prometheus = obj(p.prometheus);
  if (text(prometheus.query)) out.push({ label: "Query", value: text(prometheus.query) });
  if (p.web !== undefined) {
    const web = obj(p.web);
    out.push({ label: "", value: `${text(web.method) || "GET"} ${text(web.url)}` });
    if (text(web.jsonPath)) out.push({ label: "", value: `JSONPath: ${text(web.jsonPath)}` });
  }
  return out;
}

// "{name} = {value}", or the name alone for an argument without a value.
export function argChip(arg: unknown): string {
  const a = obj(arg);
  const value = a.value;
  return value === undefined || value === null ? text(a.name) : `${text(a.name)} = ${leafText(value)}`;
}

// Milliseconds a measurement took, when it has both ends.
export function measurementMs(m: Json): number | undefined {
  const start = Date.parse(text(m.startedAt));
  const end = Date.parse(text(m.finishedAt));
  return Number.isNaN(start) || Number.isNaN(end) ? undefined : end - start;
}
