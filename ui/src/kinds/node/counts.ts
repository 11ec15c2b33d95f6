import type { ObjectRef, ResourceCache, Row, WatchedObject } from "../../watch";
import { addQuantities, parseQuantity } from "../../metrics/quantity";

export interface NodePodCounts {
  podCount: number;
  daemonPodCount: number;
  // Unknown when a request of a pod on the node does not read.
  cpuRequests: number | undefined;
  memoryRequests: number | undefined;
}

interface Container {
  resources?: { requests?: Record<string, string> };
}
interface PodSpec {
  nodeName?: string;
  containers?: Container[];
  initContainers?: Container[];
}
interface PodStatus {
  phase?: string;
  containerStatuses?: { state?: { terminated?: { reason?: string } } }[];
}

const nodeKey = (context: string, node: string) => `${context}\u0000${node}`;

// A pod whose containers all ended with "Completed" holds no place on the node.
function completed(pod: WatchedObject): boolean {
  const status = pod.status as PodStatus | undefined;
  if (status?.phase === "Succeeded" || status?.phase === "Failed") return true;
  const states = status?.containerStatuses ?? [];
  return states.length > 0 && states.every((s) => s?.state?.terminated?.reason === "Completed");
}

// What a pod asks the scheduler for: its containers together, or its largest init container when that is more.
function podRequests(spec: PodSpec | undefined, resource: "cpu" | "memory"): number | undefined {
  const of = (c: Container) => parseQuantity(resource, c?.resources?.requests?.[resource]);
  const running = (spec?.containers ?? []).reduce<number | undefined>((sum, c) => addQuantities(sum, of(c)), 0);
  const init = (spec?.initContainers ?? []).reduce<number | undefined>((max, c) => {
    const v = of(c);
    return max === undefined || v === undefined ? undefined : Math.max(max, v);
  }, 0);
  return running === undefined || init === undefined ? undefined : Math.max(running, init);
}

const ownedByDaemonSet = (pod: WatchedObject) =>
  (pod.metadata?.ownerReferences as { kind?: string; controller?: boolean }[] | undefined)?.some((o) => o?.kind === "DaemonSet") ?? false;

// Counts per context and node of the pods placed there.
export function countNodePods(pods: Iterable<{ context: string; object: WatchedObject }>): Map<string, NodePodCounts> {
  const counts = new Map<string, NodePodCounts>();
  for (const { context, object } of pods) {
    const spec = object.spec as PodSpec | undefined;
    if (!spec?.nodeName || completed(object)) continue;
    const key = nodeKey(context, spec.nodeName);
    let c = counts.get(key);
    if (!c) counts.set(key, (c = { podCount: 0, daemonPodCount: 0, cpuRequests: 0, memoryRequests: 0 }));
    c.podCount++;
    if (ownedByDaemonSet(object)) c.daemonPodCount++;
    c.cpuRequests = addQuantities(c.cpuRequests, podRequests(spec, "cpu"));
    c.memoryRequests = addQuantities(c.memoryRequests, podRequests(spec, "memory"));
  }
  return counts;
}

const ZERO: NodePodCounts = { podCount: 0, daemonPodCount: 0, cpuRequests: 0, memoryRequests: 0 };

export interface FigureChange {
  ref: ObjectRef;
  extra: Record<string, unknown>;
}

// Requests over what the node offers; an allocatable amount of 0 divides as 1.
const share = (requests: number | undefined, allocatable: unknown) => (requests === undefined ? undefined : requests / (Number(allocatable) || 1));

// The pod figures of the rows (nodes, or claims of a node) whose node's pods
// differ from what the row shows; a row shows 0 for figures it lacks.
export function changedPodFigures(rows: readonly Row[], counts: Map<string, NodePodCounts>, nodeOf: (row: Row) => string, refOf: (row: Row) => ObjectRef): FigureChange[] {
  const changes: FigureChange[] = [];
  for (const row of rows) {
    const node = nodeOf(row);
    const c = (node && counts.get(nodeKey(row.context, node))) || ZERO;
    const extra = { ...c, cpuAllocation: share(c.cpuRequests, row.cpuLimits), memoryAllocation: share(c.memoryRequests, row.memoryLimits) };
    const same = (Object.keys(extra) as (keyof typeof extra)[]).every((k) => (row[k] ?? 0) === (extra[k] ?? 0));
    if (!same) changes.push({ ref: refOf(row), extra });
  }
  return changes;
}

// The extras of the nodes whose numbers differ from what their rows show.
export const changedNodeExtras = (nodes: readonly Row[], counts: Map<string, NodePodCounts>) =>
  changedPodFigures(nodes, counts, (node) => node.name, (node) => ({ context: node.context, apiVersion: "v1", kind: "Node", name: node.name }));

const figure = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// The figures a row shows of its node's pods, from the extras its list's pod
// watcher stored: 0 before the first count, and for requests that do not read
// (the allocation cells draw both as "-").
export function podFigureFields(extra: Record<string, unknown>) {
  return {
    podCount: figure(extra.podCount),
    daemonPodCount: figure(extra.daemonPodCount),
    cpuRequests: figure(extra.cpuRequests),
    cpuAllocation: figure(extra.cpuAllocation),
    memoryRequests: figure(extra.memoryRequests),
    memoryAllocation: figure(extra.memoryAllocation),
  };
}

// The pods a list watches, as the cache holds them.
export function cachedPods(rows: readonly Row[], cache: ResourceCache): { context: string; object: WatchedObject }[] {
  const objects = [];
  for (const r of rows) {
    const object = cache.get({ context: r.context, apiVersion: "v1", kind: "Pod", namespace: r.namespace, name: r.name });
    if (object) objects.push({ context: r.context, object });
  }
  return objects;
}
