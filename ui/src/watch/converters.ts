import type { BaseRow, ObjectMetrics, Row, WatchedObject } from "./types";

// Builds a kind's row from the base row, the object and the previous row of
// the same uid (when there is one).
export type RowConverter = (base: BaseRow, object: WatchedObject, previous: Row | undefined) => Row;

const converters = new Map<string, RowConverter>();

const gvk = (apiVersion: string, kind: string) => `${apiVersion}.${kind}`;

// The first registration of a kind wins; later ones are ignored.
export function registerRowConverter(apiVersion: string, kind: string, converter: RowConverter): void {
  const key = gvk(apiVersion, kind);
  if (!converters.has(key)) converters.set(key, converter);
}

// The custom resource catalogue's converter of a kind (its definition's
// columns): it gives way to the kind's own converter whenever that registers,
// even later, and wins over a bare fallback.
const catalogued = new Map<string, RowConverter>();
export function registerCatalogueConverter(apiVersion: string, kind: string, converter: RowConverter): void {
  const key = gvk(apiVersion, kind);
  if (!catalogued.has(key)) catalogued.set(key, converter);
}

// A converter for a kind whose own module has not loaded (yet): used only
// until, and unless, the kind registers its converter.
const fallbacks = new Map<string, RowConverter>();
export function registerFallbackConverter(apiVersion: string, kind: string, converter: RowConverter): void {
  const key = gvk(apiVersion, kind);
  if (!fallbacks.has(key)) fallbacks.set(key, converter);
}

export function rowConverter(apiVersion: string, kind: string): RowConverter {
  const key = gvk(apiVersion, kind);
  const converter = converters.get(key) ?? catalogued.get(key) ?? fallbacks.get(key);
  if (!converter) throw new Error(`No converter registered for GVK ${gvk(apiVersion, kind)}`);
  return converter;
}

// For kinds whose rows carry only the base fields.
export const identityConverter: RowConverter = (base) => base as Row;

// The usage of every container together; unknown when one container's usage did not read.
export function metricsTotals(metrics: ObjectMetrics | undefined): { cpuUsage?: number; memoryUsage?: number } {
  if (!metrics) return {};
  let cpuUsage: number | undefined = 0;
  let memoryUsage: number | undefined = 0;
  for (const usage of Object.values(metrics)) {
    cpuUsage = cpuUsage === undefined || usage?.cpuUsage === undefined ? undefined : cpuUsage + usage.cpuUsage;
    memoryUsage = memoryUsage === undefined || usage?.memoryUsage === undefined ? undefined : memoryUsage + usage.memoryUsage;
  }
  return { cpuUsage, memoryUsage };
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function baseRow(object: WatchedObject): BaseRow {
  const meta = object.metadata ?? {};
  const row: BaseRow = {
    context: object.headers?.context ?? "",
    name: text(meta.name),
    namespace: text(meta.namespace),
    resourceVersion: text(meta.resourceVersion),
    creationTimestamp: text(meta.creationTimestamp),
    uid: text(meta.uid),
    labels: meta.labels ?? {},
    annotations: meta.annotations ?? {},
  };
  const owner = meta.ownerReferences?.[0];
  if (owner) row.owner = `${owner.kind ?? ""}:${owner.uid ?? ""}`;
  if (object.headers?.metrics) {
    const totals = metricsTotals(object.headers.metrics);
    row.cpuUsage = totals.cpuUsage;
    row.memoryUsage = totals.memoryUsage;
  }
  return row;
}

// The row of an object through its kind's converter.
export function convertRow(object: WatchedObject, previous: Row | undefined): Row {
  const convert = rowConverter(object.apiVersion ?? "", object.kind ?? "");
  return convert(baseRow(object), object, previous);
}
