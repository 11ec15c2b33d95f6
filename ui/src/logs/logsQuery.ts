import type { LabelSelector, ObjectRef, WatchedObject } from "../watch/types";
import type { ViewerPod } from "./viewerSettings";

export interface PodRef {
  context: string;
  namespace: string;
  name: string;
}
export interface WorkloadRef extends PodRef {
  apiVersion: string;
  kind: string;
}

export const WORKLOAD_PLURALS: Record<string, string> = {
  Deployment: "Deployments",
  ReplicaSet: "ReplicaSets",
  DaemonSet: "DaemonSets",
  StatefulSet: "StatefulSets",
  Service: "Services",
};

function list(raw: string | undefined): Record<string, unknown>[] {
  if (!raw) return [];
  try {
    const v = JSON.parse(raw);
    return Array.isArray(v) ? v.filter((x) => x !== null && typeof x === "object") : [];
  } catch {
    return [];
  }
}
const text = (v: unknown) => (typeof v === "string" ? v : "");

export function podRefs(raw: string | undefined): PodRef[] {
  return list(raw).map((o) => ({ context: text(o.context), namespace: text(o.namespace), name: text(o.name) }));
}

export function workloadRefs(raw: string | undefined): WorkloadRef[] {
  return list(raw)
    .map((o) => ({ context: text(o.context), namespace: text(o.namespace), name: text(o.name), apiVersion: text(o.apiVersion), kind: text(o.kind) }))
    .filter((w) => Object.hasOwn(WORKLOAD_PLURALS, w.kind));
}

interface PodSpec {
  initContainers?: { name?: string }[];
  containers?: { name?: string }[];
}

// The pod as the viewer takes it: init containers, then containers.
export function viewerPod(ref: PodRef, object: WatchedObject | undefined): ViewerPod | undefined {
  if (!object) return undefined;
  const spec = (object.spec ?? {}) as PodSpec;
  const containers = [
    ...(spec.initContainers ?? []).map((c) => ({ name: text(c.name), type: "init" as const })),
    ...(spec.containers ?? []).map((c) => ({ name: text(c.name), type: "container" as const })),
  ].filter((c) => c.name !== "");
  return containers.length > 0 ? { ...ref, containers } : undefined;
}

// The pods a workload selects; undefined when it selects none.
export function workloadSelector(kind: string, object: WatchedObject | undefined): LabelSelector | undefined {
  const spec = (object?.spec ?? {}) as { selector?: unknown };
  const selector: LabelSelector =
    kind === "Service" ? { matchLabels: (spec.selector as Record<string, string>) ?? undefined } : ((spec.selector as LabelSelector) ?? {});
  const labels = Object.keys(selector.matchLabels ?? {}).length;
  const expressions = selector.matchExpressions?.length ?? 0;
  return labels + expressions > 0 ? selector : undefined;
}

export function podsRef(first: PodRef, count: number): ObjectRef {
  return { context: first.context, apiVersion: "v1", kind: "Pod", namespace: first.namespace, name: count === 1 ? first.name : `${count} pods` };
}

export function workloadsRef(first: WorkloadRef, count: number): ObjectRef {
  const plural = WORKLOAD_PLURALS[first.kind].toLowerCase();
  return { context: first.context, apiVersion: first.apiVersion, kind: first.kind, namespace: first.namespace, name: count === 1 ? first.name : `${count} ${plural}` };
}

// The pods of all workloads, once each.
export function mergePods(lists: ViewerPod[][]): ViewerPod[] {
  const seen = new Map<string, ViewerPod>();
  for (const l of lists)
    for (const p of l) {
      const key = [p.context, p.namespace, p.name].join("\0");
      if (!seen.has(key)) seen.set(key, p);
    }
  return [...seen.values()];
}
