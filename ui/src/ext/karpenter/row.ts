import { statusColors } from "../../components/statusColor";
import { sortConditions, type Condition } from "../../detail/conditions";
import { podFigureFields } from "../../kinds/node/counts";
import { obj, text } from "../../kindkit/workloadFields";
import { parseQuantity } from "../../metrics/quantity";
import { registerRowConverter, type RowConverter, type WatchedObject } from "../../watch";

export const POOL_VERSION = "karpenter.sh/v1";

// The node classes each provider serves, at the versions they ship.
export const NODE_CLASSES = [
  { apiVersion: "karpenter.k8s.aws/v1", kind: "EC2NodeClass" },
  { apiVersion: "karpenter.azure.com/v1beta1", kind: "AKSNodeClass" },
  { apiVersion: "karpenter.k8s.gcp/v1alpha1", kind: "GCENodeClass" },
] as const;

export const poolStatusColors = statusColors({ Ready: "success", Limited: "warning", Exhausted: "warning" }, "error");
export const claimStatusColors = statusColors({ Ready: "success", Draining: "info", Terminating: "info" }, "error");
export const classStatusColors = statusColors({ Ready: "success" }, "error");

const conditionsOf = (o: WatchedObject) => (Array.isArray(obj(o.status).conditions) ? (obj(o.status).conditions as Condition[]) : []);
const readyStatus = (o: WatchedObject) => conditionsOf(o).find((c) => c?.type === "Ready")?.status;
const unhealthyReasons = (kind: string, o: WatchedObject) =>
  sortConditions(kind, conditionsOf(o))
    .unhealthy.map((c) => c.reason ?? "")
    .filter(Boolean)
    .join(", ");

const asNumber = (v: unknown): number | undefined => {
  if (typeof v === "number" && Number.isFinite(v)) return v;
  if (typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v))) return Number(v);
  return undefined;
};
const quantity = (resource: "cpu" | "memory", v: unknown) => (v === undefined || v === null || v === "" ? undefined : parseQuantity(resource, v as string));

interface PoolFigures {
  cpu?: number;
  cpuLimit?: number;
  memory?: number;
  memoryLimit?: number;
  nodes: number;
  nodesLimit?: number;
  ready: boolean;
}

// A pool against its limits: past 90 % of a limit (or at its node limit) it
// can hardly grow; from 80 % it is getting close.
export function poolStatus(f: PoolFigures): string {
  const ratios = [f.cpuLimit ? (f.cpu ?? 0) / f.cpuLimit : undefined, f.memoryLimit ? (f.memory ?? 0) / f.memoryLimit : undefined].filter((r): r is number => r !== undefined);
  if (ratios.some((r) => r > 0.9) || (f.nodesLimit !== undefined && f.nodes >= f.nodesLimit)) return "Exhausted";
  if (ratios.some((r) => r >= 0.8)) return "Limited";
  return f.ready ? "Ready" : "Not Ready";
}

const UNIT_MS: Record<string, number> = { ms: 1, s: 1000, m: 60_000, h: 3_600_000, d: 86_400_000, w: 604_800_000 };
const PART = /(\d+(?:\.\d*)?|\.\d+)(ms|s|m|h|d|w)/gy;

// A duration such as "720h" or "1h30m" in milliseconds; "Never", an empty
// text, anything that is not wholly such parts, and totals of 0 or less give none.
export function parseExpireAfter(value: unknown): number | undefined {
  if (typeof value !== "string") return undefined;
  const input = value.trim().toLowerCase();
  if (input === "" || input === "never") return undefined;
  PART.lastIndex = 0;
  let total = 0;
  let at = 0;
  for (let m = PART.exec(input); m; m = PART.exec(input)) {
    total += Number(m[1]) * UNIT_MS[m[2]];
    at = PART.lastIndex;
  }
  return at === input.length && total > 0 ? total : undefined;
}

export function expiresAt(creationTimestamp: unknown, expireAfter: unknown): string | undefined {
  const span = parseExpireAfter(expireAfter);
  const created = typeof creationTimestamp === "string" ? Date.parse(creationTimestamp) : NaN;
  if (span === undefined || Number.isNaN(created)) return undefined;
  const at = created + span;
  return Number.isFinite(at) && Math.abs(at) <= 8.64e15 ? new Date(at).toISOString() : undefined;
}

// The apiVersion of a pool's node class: the version the cluster serves for
// that kind (storage first, as the catalogue keeps it), else the one the
// provider ships, else the pool's own version with the reference's group.
export function nodeClassApiVersion(group: string, kind: string, poolApiVersion: string, served?: (group: string, kind: string) => string | undefined): string {
  const version = served?.(group, kind) ?? NODE_CLASSES.find((c) => c.kind === kind && c.apiVersion.startsWith(`${group}/`))?.apiVersion.split("/")[1];
  if (version) return `${group}/${version}`;
  const own = poolApiVersion.includes("/") ? poolApiVersion.split("/")[1] : "";
  return `${group}/${own || "v1"}`;
}

export const nodePoolRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const resources = obj(status.resources);
  const limits = obj(spec.limits);
  const ref = obj(obj(obj(spec.template).spec).nodeClassRef);
  const figures: PoolFigures = {
    cpu: quantity("cpu", resources.cpu),
    cpuLimit: quantity("cpu", limits.cpu),
    memory: quantity("memory", resources.memory),
    memoryLimit: quantity("memory", limits.memory),
    nodes: asNumber(resources.nodes) ?? asNumber(status.nodes) ?? 0,
    nodesLimit: asNumber(limits.nodes),
    ready: readyStatus(object) === "True",
  };
  return {
    ...base,
    ...figures,
    status: poolStatus(figures),
    conditions: unhealthyReasons("NodePool", object),
    nodeClassName: text(ref.name),
    nodeClassKind: text(ref.kind),
    nodeClassGroup: text(ref.group),
    poolApiVersion: text(object.apiVersion),
    nodeClass: ref.name ? `${text(ref.kind)}: ${text(ref.name)}` : "",
  };
};

export const nodeClaimRow: RowConverter = (base, object) => {
  const status = obj(object.status);
  const allocatable = obj(status.allocatable);
  const labels = base.labels as Record<string, string>;
  // Pod figures are the extras the list's pod watcher sets.
  const extra = object.headers?.extra ?? {};
  return {
    ...podFigureFields(extra),
    ...base,
    status: object.metadata?.deletionTimestamp ? "Terminating" : readyStatus(object) === "True" ? "Ready" : "Not Ready",
    expiresAt: expiresAt(object.metadata?.creationTimestamp, obj(object.spec).expireAfter),
    nodeName: text(status.nodeName),
    providerId: text(status.providerID),
    cpuLimits: quantity("cpu", allocatable.cpu),
    memoryLimits: quantity("memory", allocatable.memory),
    zone: labels["topology.kubernetes.io/zone"] ?? "",
    instanceType: labels["node.kubernetes.io/instance-type"] ?? "",
    capacityType: labels["karpenter.sh/capacity-type"] ?? "",
    conditions: unhealthyReasons("NodeClaim", object),
  };
};

const nodeClassRow: RowConverter = (base, object) => ({
  ...base,
  status: readyStatus(object) === "True" ? "Ready" : "Not Ready",
  role: text(obj(object.spec).role),
  imageFamily: text(obj(object.spec).imageFamily),
});

export function registerKarpenterRows(): void {
  registerRowConverter(POOL_VERSION, "NodePool", nodePoolRow);
  registerRowConverter(POOL_VERSION, "NodeClaim", nodeClaimRow);
  for (const c of NODE_CLASSES) registerRowConverter(c.apiVersion, c.kind, nodeClassRow);
}
