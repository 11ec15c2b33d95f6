import { parseQuantity, type Resource } from "../metrics/quantity";
import type { ObjectMetrics, Row } from "../watch";
import type { UsagePreset } from "./settings";

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

interface NodeUsage {
  row: Row;
  cpu: number;
  memory: number;
}

// Nodes whose CPU or memory usage is above `threshold` percent of their
// capacity, the highest first; nodes without usage are left out.
export function highUsageNodes(nodes: readonly Row[], threshold: number): NodeUsage[] {
  const out: NodeUsage[] = [];
  for (const row of nodes) {
    const cpuUsage = num(row.cpuUsage);
    const memoryUsage = num(row.memoryUsage);
    if (cpuUsage === undefined && memoryUsage === undefined) continue;
    const ratio = (usage: number | undefined, capacity: unknown) => {
      const c = num(capacity);
      return usage === undefined || c === undefined || c <= 0 ? 0 : usage / c;
    };
    const cpu = ratio(cpuUsage, row.cpuCapacity);
    const memory = ratio(memoryUsage, row.memoryCapacity);
    if (Math.max(cpu, memory) * 100 > threshold) out.push({ row, cpu, memory });
  }
  return out.sort((a, b) => Math.max(b.cpu, b.memory) - Math.max(a.cpu, a.memory));
}

export interface ContextUsage {
  context: string;
  cpuUsage: number;
  memoryUsage: number;
  cpuCapacity: number;
  memoryCapacity: number;
  pods: number;
  podLimit: number;
  cpuRequests: number;
  memoryRequests: number;
  cpuAllocatable: number;
  memoryAllocatable: number;
}

// Each context's nodes summed, with the requests of the pods running on them.
export function contextUsage(contexts: readonly string[], nodes: readonly Row[], pods: readonly Row[]): ContextUsage[] {
  return contexts.map((context) => {
    const own = nodes.filter((n) => n.context === context);
    const names = new Set(own.map((n) => n.name));
    const onNodes = pods.filter((p) => p.context === context && names.has(String(p.node ?? "")));
    const sum = (rows: Row[], key: string) => rows.reduce((n, r) => n + (num(r[key]) ?? 0), 0);
    return {
      context,
      cpuUsage: sum(own, "cpuUsage"),
      memoryUsage: sum(own, "memoryUsage"),
      cpuCapacity: sum(own, "cpuCapacity"),
      memoryCapacity: sum(own, "memoryCapacity"),
      pods: onNodes.length,
      podLimit: sum(own, "podLimits"),
      cpuRequests: sum(onNodes, "cpuRequests"),
      memoryRequests: sum(onNodes, "memoryRequests"),
      cpuAllocatable: sum(own, "cpuLimits"),
      memoryAllocatable: sum(own, "memoryLimits"),
    };
  });
}

export const percentOf = (value: number, total: number) => (total > 0 ? Math.round((value / total) * 100) : 0);

// --- containers far from their requests or close to their limits ---

interface ContainerResources {
  name: string;
  requests?: Record<string, unknown>;
  limits?: Record<string, unknown>;
}

export interface PodUsage {
  context: string;
  namespace: string;
  name: string;
  containers: ContainerResources[];
  metrics: ObjectMetrics;
}

interface ContainerMatch {
  context: string;
  namespace: string;
  pod: string;
  container: string;
  cpuUsage?: number;
  memoryUsage?: number;
  cpuReference?: number;
  memoryReference?: number;
  ratio: number;
}

// A positive quantity in the UI's units; anything else (unset, zero, unreadable) is undefined.
function reference(resource: Resource, text: unknown): number | undefined {
  if (typeof text !== "number" && typeof text !== "string") return undefined;
  const value = text === "" ? undefined : parseQuantity(resource, text);
  return value !== undefined && value > 0 ? value : undefined;
}

const RESOURCES: Resource[] = ["cpu", "memory"];

// Containers whose usage against their limit (or requests) passes the preset,
// the highest ratio first. A container without the target amount is left
// out, as is one whose amounts or usage do not read; a missing usage counts
// as 1 in the ratio and never matches.
export function abnormalContainers(pods: readonly PodUsage[], preset: UsagePreset): ContainerMatch[] {
  const bound = preset.value / 100;
  const passes = (ratio: number) => (preset.operator === "lower" ? ratio < bound : ratio > bound);
  const out: ContainerMatch[] = [];
  for (const pod of pods) {
    for (const c of pod.containers) {
      const usage = pod.metrics[c.name];
      if (!usage) continue;
      const amounts = preset.target === "limit" ? c.limits : c.requests;
      const refs = RESOURCES.map((r) => (amounts?.[r] === undefined ? undefined : reference(r, amounts[r])));
      const unreadable = RESOURCES.some((r, i) => amounts?.[r] !== undefined && refs[i] === undefined);
      const used = [usage.cpuUsage, usage.memoryUsage];
      const badUsage = used.some((u) => u !== undefined && num(u) === undefined);
      if (unreadable || badUsage || refs.every((r) => r === undefined)) continue;
      let ratio = 0;
      let matched = false;
      RESOURCES.forEach((_, i) => {
        const ref = refs[i];
        if (ref === undefined) return;
        const r = (used[i] ?? 1) / ref;
        ratio = Math.max(ratio, r);
        if (used[i] !== undefined && passes(r)) matched = true;
      });
      if (!matched) continue;
      out.push({
        context: pod.context,
        namespace: pod.namespace,
        pod: pod.name,
        container: c.name,
        cpuUsage: used[0],
        memoryUsage: used[1],
        cpuReference: refs[0],
        memoryReference: refs[1],
        ratio,
      });
    }
  }
  return out.sort((a, b) => b.ratio - a.ratio);
}

// What the pod's spec and metrics give the matcher.
export function podUsageOf(object: { metadata?: { name?: string; namespace?: string }; spec?: unknown; headers?: { context: string; metrics?: ObjectMetrics } }): PodUsage | undefined {
  const metrics = object.headers?.metrics;
  if (!metrics) return undefined;
  const spec = (object.spec ?? {}) as { containers?: { name?: string; resources?: { requests?: Record<string, unknown>; limits?: Record<string, unknown> } }[] };
  const containers = (Array.isArray(spec.containers) ? spec.containers : []).map((c) => ({ name: String(c?.name ?? ""), requests: c?.resources?.requests, limits: c?.resources?.limits }));
  return { context: object.headers!.context, namespace: object.metadata?.namespace ?? "", name: object.metadata?.name ?? "", containers, metrics };
}
