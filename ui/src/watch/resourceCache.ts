import { convertRow, metricsTotals } from "./converters";
import type { FieldSelectorTerm, LabelSelector, ObjectMetrics, ObjectRef, Row, WatchedObject } from "./types";

interface Entry {
  object: WatchedObject;
  row: Row;
}

// namespace ("" for cluster-scoped) -> name -> entry
type KindBuckets = Map<string, Map<string, Entry>>;
type UidIndex = Map<string, { namespace: string; name: string }>;

interface CacheQuery {
  contexts: string[];
  // Empty: every namespace bucket.
  namespaces: string[];
  apiVersion: string;
  kind: string;
  name?: string;
  labelSelector?: LabelSelector;
  fieldSelector?: FieldSelectorTerm[];
  customFilter?: (row: Row) => boolean;
}

// context -> apiVersion -> kind -> value
class Nested<T> {
  #map = new Map<string, Map<string, Map<string, T>>>();

  get(context: string, apiVersion: string, kind: string): T | undefined {
    return this.#map.get(context)?.get(apiVersion)?.get(kind);
  }

  getOrCreate(context: string, apiVersion: string, kind: string, create: () => T): T {
    let versions = this.#map.get(context);
    if (!versions) this.#map.set(context, (versions = new Map()));
    let kinds = versions.get(apiVersion);
    if (!kinds) versions.set(apiVersion, (kinds = new Map()));
    let value = kinds.get(kind);
    if (value === undefined) kinds.set(kind, (value = create()));
    return value;
  }

  clear(): void {
    this.#map.clear();
  }
}

function fieldValue(object: WatchedObject, key: string): string {
  const dot = key.indexOf(".");
  const head = dot < 0 ? key : key.slice(0, dot);
  const rest = dot < 0 ? undefined : key.slice(dot + 1);
  let value: unknown = (object as Record<string, unknown>)[head];
  if (rest !== undefined) value = value !== null && typeof value === "object" ? (value as Record<string, unknown>)[rest] : undefined;
  return value === undefined || value === null ? "" : String(value);
}

function selects(object: WatchedObject, row: Row, q: CacheQuery): boolean {
  const labels = object.metadata?.labels ?? {};
  for (const [key, value] of Object.entries(q.labelSelector?.matchLabels ?? {})) {
    if (!Object.hasOwn(labels, key) || labels[key] !== value) return false;
  }
  for (const term of q.fieldSelector ?? []) {
    const equal = fieldValue(object, term.key) === term.value;
    if (term.op === "!=" ? equal : !equal) return false;
  }
  return q.customFilter ? q.customFilter(row) : true;
}

export interface FoundMetrics {
  namespace: string;
  name: string;
  metrics: ObjectMetrics;
}

// The row takes the new totals in place: the lists hold rows of their own,
// and a refresh writes every row of a kind, which a copy of each would double.
function storeMetrics(entry: Entry, context: string, metrics: ObjectMetrics): Row {
  entry.object.headers = { ...(entry.object.headers ?? { context }), metrics };
  // Metrics always come with both totals: the row keeps its shape.
  const { cpuUsage, memoryUsage } = metricsTotals(metrics);
  entry.row.cpuUsage = cpuUsage;
  entry.row.memoryUsage = memoryUsage;
  return entry.row;
}

// The window's objects as the watchers delivered them, with their rows.
export class ResourceCache {
  #objects = new Nested<KindBuckets>();
  #uids = new Nested<UidIndex>();

  get(ref: ObjectRef): WatchedObject | undefined {
    return this.#entry(ref)?.object;
  }

  // The row of a cached object, or nothing.
  row(ref: ObjectRef): Row | undefined {
    return this.#entry(ref)?.row;
  }

  query(q: CacheQuery): Map<string, Row[]> {
    const out = new Map<string, Row[]>();
    for (const context of q.contexts) {
      const rows: Row[] = [];
      out.set(context, rows);
      const buckets = this.#objects.get(context, q.apiVersion, q.kind);
      if (!buckets) continue;
      const read = q.namespaces.length > 0 ? q.namespaces.map((ns) => buckets.get(ns)) : [...buckets.values()];
      for (const bucket of read) {
        if (!bucket) continue;
        const entries = q.name !== undefined ? [bucket.get(q.name)] : bucket.values();
        for (const e of entries) if (e && selects(e.object, e.row, q)) rows.push(e.row);
      }
    }
    return out;
  }

  add(object: WatchedObject): Row {
    const context = object.headers?.context ?? "";
    const apiVersion = object.apiVersion ?? "";
    const kind = object.kind ?? "";
    const namespace = object.metadata?.namespace ?? "";
    const name = object.metadata?.name ?? "";
    const uid = object.metadata?.uid ?? "";
    const buckets = this.#objects.getOrCreate(context, apiVersion, kind, () => new Map());
    let bucket = buckets.get(namespace);
    const previous = bucket?.get(name);
    const previousUid = previous?.object.metadata?.uid ?? "";
    const row = convertRow(object, previous && previousUid === uid ? previous.row : undefined);
    if (!bucket) buckets.set(namespace, (bucket = new Map()));
    bucket.set(name, { object, row });
    const uids = this.#uids.getOrCreate(context, apiVersion, kind, () => new Map());
    if (previous && previousUid !== uid) uids.delete(previousUid);
    uids.set(uid, { namespace, name });
    return row;
  }

  removeByName(ref: ObjectRef): Row | undefined {
    const bucket = this.#objects.get(ref.context, ref.apiVersion, ref.kind)?.get(ref.namespace ?? "");
    const entry = bucket?.get(ref.name);
    if (!bucket || !entry) return undefined;
    bucket.delete(ref.name);
    const uids = this.#uids.get(ref.context, ref.apiVersion, ref.kind);
    const uid = entry.object.metadata?.uid ?? "";
    // The index may already name another object under this uid's name; drop only our own.
    const at = uids?.get(uid);
    if (at && at.name === ref.name && at.namespace === (ref.namespace ?? "")) uids!.delete(uid);
    return entry.row;
  }

  removeByUID(context: string, apiVersion: string, kind: string, uid: string): Row | undefined {
    const at = this.#uids.get(context, apiVersion, kind)?.get(uid);
    if (!at) return undefined;
    return this.removeByName({ context, apiVersion, kind, namespace: at.namespace, name: at.name });
  }

  setMetrics(ref: ObjectRef, metrics: ObjectMetrics): Row | undefined {
    const entry = this.#entry(ref);
    return entry && storeMetrics(entry, ref.context, metrics);
  }

  // The metrics of many objects of one kind in one context, found under one
  // lookup of the kind: each is stored unless `same` says the object holds
  // them already. Returns the rows that changed.
  storeMetrics(context: string, apiVersion: string, kind: string, found: Iterable<FoundMetrics>, same: (held: ObjectMetrics | undefined, next: ObjectMetrics) => boolean): Row[] {
    const buckets = this.#objects.get(context, apiVersion, kind);
    const changed: Row[] = [];
    if (!buckets) return changed;
    for (const { namespace, name, metrics } of found) {
      const entry = buckets.get(namespace)?.get(name);
      if (entry && !same(entry.object.headers?.metrics, metrics)) changed.push(storeMetrics(entry, context, metrics));
    }
    return changed;
  }

  reset(): void {
    this.#objects.clear();
    this.#uids.clear();
  }

  #entry(ref: ObjectRef): Entry | undefined {
    return this.#objects.get(ref.context, ref.apiVersion, ref.kind)?.get(ref.namespace ?? "")?.get(ref.name);
  }
}

declare global {
  // eslint-disable-next-line no-var
  var __tessaryn_resource_cache__: ResourceCache | undefined;
}

// The window's one cache, shared by every module that loads this one.
export function resourceCache(): ResourceCache {
  globalThis.__tessaryn_resource_cache__ ??= new ResourceCache();
  return globalThis.__tessaryn_resource_cache__;
}
