import { untrack } from "solid-js";
import { fetchControllerMetrics, fetchNodeMetrics, fetchPodMetrics, type Send } from "../command";
import type { ListMetricsRequest, ObjectMetricsRequest } from "../watch/metrics";
import type { FoundMetrics } from "../watch/resourceCache";
import type { ObjectMetrics, Row } from "../watch/types";
import { parseQuantity, type Resource } from "./quantity";

export interface RefreshOptions {
  manualRefresh?: boolean;
}

// Some contexts answered and some did not.
export class PartialMetricsFailure extends Error {
  constructor(
    readonly succeeded: string[],
    readonly failed: string[],
  ) {
    super(`Metrics unavailable for: ${failed.join(", ")}`);
    this.name = "PartialMetricsFailure";
  }
}

// Nothing could be asked yet: no cluster of the list is connected. Not a
// failure of the metrics API, so the timer goes on.
export class MetricsNotReady extends Error {
  constructor() {
    super("No cluster of this list is connected");
    this.name = "MetricsNotReady";
  }
}

interface UsageText {
  cpu?: string;
  memory?: string;
}

interface MetricsItem {
  metadata?: { name?: string; namespace?: string };
  usage?: UsageText;
  containers?: { name?: string; usage?: UsageText }[];
}

const usageOf = (u: UsageText | undefined) => ({ cpuUsage: parseQuantity("cpu", u?.cpu), memoryUsage: parseQuantity("memory", u?.memory) });

const nodeMetrics = (item: MetricsItem): ObjectMetrics => ({ __TOTAL__: usageOf(item.usage) });

function podMetrics(item: MetricsItem): ObjectMetrics {
  const out: ObjectMetrics = {};
  for (const c of item.containers ?? []) if (c?.name !== undefined) out[c.name] = usageOf(c.usage);
  return out;
}

const items = (answer: unknown): MetricsItem[] => (Array.isArray(answer) ? (answer as MetricsItem[]) : []);

// A list asks for each record as its usage only: a pod as [namespace, name,
// then container, cpu, memory for each container], a node as [name, cpu,
// memory]. An amount is a number in the UI's units, or a quantity text that
// the native side left for the UI to read.
type UsageRecord = unknown[];

const usageRecords = (answer: unknown): UsageRecord[] => (Array.isArray(answer) ? (answer.filter(Array.isArray) as UsageRecord[]) : []);
const amount = (resource: Resource, v: unknown): number | undefined => (typeof v === "number" ? v : parseQuantity(resource, typeof v === "string" ? v : undefined));
const text = (v: unknown): string => (typeof v === "string" ? v : "");

function podUsage(r: UsageRecord): ObjectMetrics {
  const out: ObjectMetrics = {};
  for (let i = 2; i + 2 < r.length; i += 3) out[text(r[i])] = { cpuUsage: amount("cpu", r[i + 1]), memoryUsage: amount("memory", r[i + 2]) };
  return out;
}

const nodeUsage = (r: UsageRecord): ObjectMetrics => ({ __TOTAL__: { cpuUsage: amount("cpu", r[1]), memoryUsage: amount("memory", r[2]) } });

function sameMetrics(a: ObjectMetrics | undefined, b: ObjectMetrics): boolean {
  if (!a) return false;
  const keys = Object.keys(b);
  if (Object.keys(a).length !== keys.length) return false;
  return keys.every((k) => a[k] !== undefined && a[k].cpuUsage === b[k].cpuUsage && a[k].memoryUsage === b[k].memoryUsage);
}

// What one watched pair answered: the metrics of objects in its context.
interface Found {
  context: string;
  items: FoundMetrics[];
}

// The metrics of one watched pair, by object namespace and name.
async function pairMetrics(request: ListMetricsRequest, context: string, namespace: string, manualRefresh: boolean, call: Send | undefined): Promise<Found> {
  const { kind } = request;
  const asked = { context, fieldSelector: "", subscriberId: request.subscriberId, manualRefresh, compact: true };
  if (kind === "Node") {
    const answer = await fetchNodeMetrics(asked, call);
    return { context, items: usageRecords(answer).map((r) => ({ namespace: "", name: text(r[0]), metrics: nodeUsage(r) })) };
  }
  if (kind === "Pod") {
    const answer = await fetchPodMetrics({ namespace, ...asked }, call);
    return { context, items: usageRecords(answer).map((r) => ({ namespace: text(r[0]), name: text(r[1]), metrics: podUsage(r) })) };
  }
  const byUid = new Map<string, Row>();
  for (const row of request.rows.state.rows) {
    const selector = row.childLabelSelector;
    if (row.context !== context || (namespace !== "" && row.namespace !== namespace)) continue;
    if (selector && typeof selector === "object") byUid.set(row.uid, row);
  }
  if (byUid.size === 0) return { context, items: [] };
  const controllers = [...byUid.values()].map((r) => ({ id: r.uid, namespace: r.namespace, matchLabels: r.childLabelSelector }));
  const answer = await fetchControllerMetrics({ context, namespace, controllers }, call);
  const items: FoundMetrics[] = [];
  for (const [uid, metrics] of Object.entries(answer ?? {})) {
    const row = byUid.get(uid);
    if (row && metrics && typeof metrics === "object") items.push({ namespace: row.namespace, name: row.name, metrics });
  }
  return { context, items };
}

// Stores what differs from the cache and updates those rows; a list sorted
// by a usage column is sorted again when anything changed.
function storeListMetrics(request: ListMetricsRequest, found: Found[]): number {
  const changed: Row[] = [];
  for (const { context, items } of found) for (const row of request.cache.storeMetrics(context, request.apiVersion, request.kind, items, sameMetrics)) changed.push(row);
  if (changed.length === 0) return 0;
  request.rows.updateMetrics(changed, request.columnsDef[untrack(() => request.rows.state.sort).by]?.metrics === true);
  return changed.length;
}

const unique = (names: string[]) => [...new Set(names)];

// The metrics of every connected pair of a list. A failure of every call
// rejects with the first; a failure of some with a PartialMetricsFailure,
// after the others' metrics are stored.
export async function refreshListMetrics(request: ListMetricsRequest, options?: unknown, call?: Send): Promise<void> {
  const manualRefresh = (options as RefreshOptions | undefined)?.manualRefresh === true;
  const namespaces = request.namespaces.length > 0 ? request.namespaces : [""];
  const contexts = request.contexts.filter((c) => request.connected(c));
  if (contexts.length === 0 && request.contexts.length > 0) throw new MetricsNotReady();
  const pairs = contexts.flatMap((context) => namespaces.map((namespace) => ({ context, namespace })));
  const outcomes = await Promise.allSettled(pairs.map((p) => pairMetrics(request, p.context, p.namespace, manualRefresh, call)));
  const found: Found[] = [];
  const failed: string[] = [];
  const succeeded: string[] = [];
  let firstFailure: unknown;
  outcomes.forEach((o, i) => {
    if (o.status === "fulfilled") {
      found.push(o.value);
      succeeded.push(pairs[i].context);
    } else {
      firstFailure ??= o.reason;
      failed.push(pairs[i].context);
    }
  });
  storeListMetrics(request, found);
  if (failed.length === 0) return;
  if (succeeded.length === 0) throw firstFailure;
  const failedContexts = unique(failed);
  throw new PartialMetricsFailure(unique(succeeded).filter((c) => !failedContexts.includes(c)), failedContexts);
}

// The metrics of one object's page, while its watch is connected.
export async function refreshObjectMetrics(request: ObjectMetricsRequest, _options?: unknown, call?: Send): Promise<void> {
  if (!request.connected()) return;
  const { ref, cache } = request;
  const fieldSelector = `metadata.name=${ref.name}`;
  let metrics: ObjectMetrics;
  if (ref.kind === "Node") {
    metrics = items(await fetchNodeMetrics({ context: ref.context, fieldSelector, manualRefresh: false }, call)).map(nodeMetrics)[0] ?? {};
  } else if (ref.kind === "Pod") {
    const answer = await fetchPodMetrics({ namespace: ref.namespace ?? "", context: ref.context, fieldSelector, manualRefresh: false }, call);
    metrics = items(answer).map(podMetrics)[0] ?? {};
  } else {
    const object = cache.get(ref);
    const uid = object?.metadata?.uid;
    const matchLabels = (object?.spec as { selector?: { matchLabels?: Record<string, string> } } | undefined)?.selector?.matchLabels;
    if (!uid || !matchLabels) return;
    const namespace = ref.namespace ?? "";
    const answer = await fetchControllerMetrics({ context: ref.context, namespace, controllers: [{ id: uid, namespace, matchLabels }] }, call);
    metrics = answer?.[uid] ?? {};
  }
  if (sameMetrics(cache.get(ref)?.headers?.metrics, metrics)) return;
  cache.setMetrics(ref, metrics);
  const object = cache.get(ref);
  if (object) request.show({ ...object });
}

// A page's refresh together with its child lists', in parallel; a failure of
// any of them is the page's.
export function refreshTogether(...refreshers: (((options?: unknown) => Promise<void>) | undefined)[]) {
  return async (options: RefreshOptions): Promise<void> => {
    const outcomes = await Promise.allSettled(refreshers.filter((r) => r !== undefined).map((r) => r(options)));
    const failed = outcomes.find((o): o is PromiseRejectedResult => o.status === "rejected");
    if (failed) throw failed.reason;
  };
}
