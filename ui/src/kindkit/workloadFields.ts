import { workloadReferences } from "../detail/references";
import { childLabelSelector, controllerResources, type PodSpecLike } from "../metrics";
import type { Row, WatchedObject } from "../watch";

// Readers of the loosely typed objects the API sends.
export type Json = Record<string, unknown>;
export const obj = (v: unknown): Json => (v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
export const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
export const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
export const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function stringMap(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, value] of Object.entries(obj(v))) if (typeof value === "string") out[k] = value;
  return out;
}

// The fields every pod-owning controller's row carries: its pods' requests and
// limits, its selector's labels (what its pods and their metrics are found by)
// and its template's references, kept from the previous row of the same uid.
export function controllerFields(kind: string, object: WatchedObject, desired: number, previous: Row | undefined): Partial<Row> {
  const row: Partial<Row> = { ...controllerResources(obj(obj(object.spec).template).spec as PodSpecLike, desired) };
  const selector = childLabelSelector({ spec: object.spec });
  if (selector) row.childLabelSelector = selector;
  if (kind !== "ReplicaSet") row.references = previous?.references ?? workloadReferences(kind, object);
  return row;
}
