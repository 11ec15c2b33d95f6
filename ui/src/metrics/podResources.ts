import { addQuantities, parseQuantity, type Resource } from "./quantity";

// Requests and limits of a pod spec, of a controller's pods and of a node, as
// the row fields the usage cells read (millicores and KiB).
interface ResourceSums {
  cpuRequests?: number;
  cpuLimits?: number;
  memoryRequests?: number;
  memoryLimits?: number;
}

interface NodeResources extends ResourceSums {
  cpuCapacity?: number;
  memoryCapacity?: number;
}

type Quantities = Record<string, unknown> | undefined;

interface ContainerSpec {
  name?: string;
  restartPolicy?: string;
  resources?: { requests?: Quantities; limits?: Quantities };
}

export interface PodSpecLike {
  containers?: ContainerSpec[];
  initContainers?: ContainerSpec[];
}

const RESOURCES: Resource[] = ["cpu", "memory"];
const has = (q: Quantities, resource: Resource) => q !== undefined && q !== null && q[resource] !== undefined && q[resource] !== null;
const asText = (v: unknown) => (typeof v === "string" || typeof v === "number" ? v : undefined);

// Sidecars (init containers that keep running) count like containers.
function runningContainers(spec: PodSpecLike): ContainerSpec[] {
  const sidecars = (spec.initContainers ?? []).filter((c) => c?.restartPolicy === "Always");
  return [...(spec.containers ?? []), ...sidecars].filter((c) => c && typeof c === "object");
}

// Requests sum the containers that set them (absent when none does); a limit
// sum is absent as soon as one container lacks that limit. A sum with an
// amount that does not read is absent too.
export function podSpecResources(spec: PodSpecLike | undefined | null): ResourceSums {
  const sums: ResourceSums = {};
  if (!spec || typeof spec !== "object") return sums;
  const containers = runningContainers(spec);
  for (const resource of RESOURCES) {
    let requests: number | undefined;
    let unreadable = false;
    let limits: number | undefined = containers.length > 0 ? 0 : undefined;
    for (const c of containers) {
      const r = c.resources;
      if (has(r?.requests, resource)) {
        const v = parseQuantity(resource, asText(r!.requests![resource]));
        if (v === undefined) unreadable = true;
        else requests = (requests ?? 0) + v;
      }
      if (limits !== undefined) limits = has(r?.limits, resource) ? addQuantities(limits, parseQuantity(resource, asText(r!.limits![resource]))) : undefined;
    }
    if (requests !== undefined && !unreadable) sums[`${resource}Requests`] = requests;
    if (limits !== undefined) sums[`${resource}Limits`] = limits;
  }
  return sums;
}

// A controller's pods all run its template: the per-pod sums times the
// desired replicas.
export function controllerResources(templateSpec: PodSpecLike | undefined | null, desired: number): ResourceSums {
  const perPod = podSpecResources(templateSpec);
  const scaled: ResourceSums = {};
  for (const [key, value] of Object.entries(perPod) as [keyof ResourceSums, number][]) scaled[key] = value * desired;
  return scaled;
}

// A node's limits are what it can allocate; its capacity comes beside them.
export function nodeResources(status: { allocatable?: Quantities; capacity?: Quantities } | undefined | null): NodeResources {
  const out: NodeResources = {};
  const read = (q: Quantities, resource: Resource) => (has(q, resource) ? parseQuantity(resource, asText(q![resource])) : undefined);
  const set = (key: keyof NodeResources, value: number | undefined) => {
    if (value !== undefined) out[key] = value;
  };
  set("cpuLimits", read(status?.allocatable, "cpu"));
  set("memoryLimits", read(status?.allocatable, "memory"));
  set("cpuCapacity", read(status?.capacity, "cpu"));
  set("memoryCapacity", read(status?.capacity, "memory"));
  return out;
}

// The matchLabels of a controller's selector: how its pods' metrics are found.
export function childLabelSelector(object: { spec?: unknown; [key: string]: unknown } | undefined): Record<string, string> | undefined {
  const spec = object?.spec as { selector?: { matchLabels?: unknown } } | undefined;
  const labels = spec?.selector?.matchLabels;
  return labels && typeof labels === "object" && !Array.isArray(labels) ? (labels as Record<string, string>) : undefined;
}

// The sums of a controller object: its pod template's spec times its desired count.
export function controllerObjectResources(object: { spec?: unknown; [key: string]: unknown }, desired: number): ResourceSums {
  const template = (object.spec as { template?: { spec?: PodSpecLike } } | undefined)?.template;
  return controllerResources(template?.spec, desired);
}
