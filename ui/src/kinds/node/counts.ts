import type { ObjectRef, Row, WatchedObject } from "../../watch";
import { parseQuantity } from "../../metrics/quantity";

export interface NodePodCounts {
  podCount: number;
  daemonPodCount: number;
  cpuRequests: number;
  memoryRequests: number;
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
export function podRequests(spec: PodSpec | undefined, resource: "cpu" | "memory"): number {
  const of = (c: Container) => parseQuantity(resource, c?.resources?.requests?.[resource]);
  const running = (spec?.containers ?? []).reduce((sum, c) => sum + of(c), 0);
  const init = Math.max(0, ...(spec?.initContainers ?? []).map(of));
  return Math.max(running, init);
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
    c.cpuRequests += podRequests(spec, "cpu");
    c.memoryRequests += podRequests(spec, "memory");
  }
  return counts;
}

const ZERO: NodePodCounts = { podCount: 0, daemonPodCount: 0, cpuRequests: 0, memoryRequests: 0 };

// The extras of the nodes whose numbers differ from what their rows show.
export function changedNodeExtras(nodes: readonly Row[], counts: Map<string, NodePodCounts>): { ref: ObjectRef; extra: Record<string, unknown> }[] {
  const changes: { ref: ObjectRef; extra: Record<string, unknown> }[] = [];
  for (const node of nodes) {
    const c = counts.get(nodeKey(node.context, node.name)) ?? ZERO;
    const cpuLimits = Number(node.cpuLimits) || 1;
    const memoryLimits = Number(node.memoryLimits) || 1;
    const extra = {
      ...c,
      cpuAllocation: c.cpuRequests / cpuLimits,
      memoryAllocation: c.memoryRequests / memoryLimits,
    };
    const same = (Object.keys(extra) as (keyof typeof extra)[]).every((k) => (node[k] ?? 0) === extra[k]);
    if (!same) changes.push({ ref: { context: node.context, apiVersion: "v1", kind: "Node", name: node.name }, extra });
  }
  return changes;
}
