import type { ObjectRef, Row } from "../watch/types";

// What the replica input holds: a count of at least 0; anything else is 0.
export function replicaCount(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export const stepReplicas = (n: number, by: 1 | -1): number => Math.max(0, n + by);

// Keys of the replica input: "+", "=" and ArrowUp add one, "-" and ArrowDown take one.
export function replicaKeyStep(key: string): 1 | -1 | undefined {
  if (key === "+" || key === "=" || key === "ArrowUp") return 1;
  if (key === "-" || key === "ArrowDown") return -1;
  return undefined;
}

// "higher" shows the new count in the success colour, "lower" in the error colour.
export const changeDirection = (current: number, next: number): "higher" | "lower" | "same" =>
  next > current ? "higher" : next < current ? "lower" : "same";

const WHOLE = /^\d+$/;

interface RangeInput {
  valid: boolean;
  min: number | null;
  max: number;
}

// Min may be empty (no minimum) or a whole number from 0; Max a whole number from 1.
export function readRange(minText: string, maxText: string): RangeInput {
  const min = minText.trim() === "" ? null : WHOLE.test(minText.trim()) ? Number(minText.trim()) : Number.NaN;
  const max = WHOLE.test(maxText.trim()) ? Number(maxText.trim()) : Number.NaN;
  const valid = (min === null || Number.isInteger(min)) && Number.isInteger(max) && max >= 1;
  return { valid, min: Number.isNaN(min) ? null : min, max };
}

export const rangeText = (min: number | null, max: number): string => `Current range ${min ?? "-"}-${max} replicas`;

type HpaState =
  | { state: "loading" }
  | { state: "no-hpa" }
  | { state: "hpa-managed"; name: string }
  | { state: "hpa-keda"; name: string; owner: { apiVersion: string; name: string } };

interface TargetRef {
  kind?: string;
  name?: string;
}

// Whether an autoscaler drives the object, and whether a ScaledObject owns that autoscaler.
export function hpaState(loading: boolean, rows: readonly Row[], ref: Pick<ObjectRef, "kind" | "name">): HpaState {
  if (loading) return { state: "loading" };
  const hpa = rows.find((r) => {
    const target = r.targetRefRaw as TargetRef | undefined;
    return target?.kind === ref.kind && target?.name === ref.name;
  });
  if (!hpa) return { state: "no-hpa" };
  const [apiVersion, ownerKind, ownerName] = String(hpa.ownerRef ?? "").split(":");
  if (ownerKind === "ScaledObject") return { state: "hpa-keda", name: hpa.name, owner: { apiVersion, name: ownerName ?? "" } };
  return { state: "hpa-managed", name: hpa.name };
}
