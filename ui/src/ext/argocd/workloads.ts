import { list, obj, text, type Json } from "../../kindkit/json";
import { replicaStatus, replicaStatusColors } from "../../kinds/replicaStatus";
import type { StatusColors } from "../../components/statusColor";
import { rolloutPhaseColors } from "../rollouts/rollout.fns";

const WORKLOAD_KINDS = new Set(["Deployment", "StatefulSet", "ReplicaSet", "DaemonSet", "Rollout"]);

export interface ManagedWorkload {
  apiVersion: string;
  kind: string;
  namespace: string;
  name: string;
}

// An entry of `status.resources` names its group and version apart.
export const apiVersionOf = (entry: Json): string => {
  const version = text(entry.version) || "v1";
  return text(entry.group) ? `${text(entry.group)}/${version}` : version;
};

export function managedWorkloads(status: Json): ManagedWorkload[] {
  return list(status.resources)
    .filter((r) => WORKLOAD_KINDS.has(text(r.kind)) && text(r.name) !== "")
    .map((r) => ({ apiVersion: apiVersionOf(r), kind: text(r.kind), namespace: text(r.namespace), name: text(r.name) }));
}

export interface WatchGroup {
  apiVersion: string;
  kind: string;
  namespace: string;
  names: Set<string>;
}

// The workloads by (apiVersion, kind, namespace): one list watcher serves every card of a group.
export function watchGroups(workloads: readonly ManagedWorkload[]): WatchGroup[] {
  const groups = new Map<string, WatchGroup>();
  for (const w of workloads) {
    const key = `${w.apiVersion}\u0000${w.kind}\u0000${w.namespace}`;
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { apiVersion: w.apiVersion, kind: w.kind, namespace: w.namespace, names: new Set() }));
    group.names.add(w.name);
  }
  return [...groups.values()];
}

const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

interface CardStatus {
  status: string;
  colors: StatusColors;
  // Ready of desired, for the progress bar; none for a Rollout.
  progress?: { ready: number; desired: number };
}

// A card's live status from the watched object.
export function cardStatus(kind: string, object: Json): CardStatus {
  const spec = obj(object.spec);
  const status = obj(object.status);
  if (kind === "Rollout") return { status: text(status.phase) || "Unknown", colors: rolloutPhaseColors };
  if (kind === "DaemonSet") {
    const ready = count(status.numberReady);
    const desired = count(status.desiredNumberScheduled);
    return { status: replicaStatus(ready, desired, count(status.updatedNumberScheduled)), colors: replicaStatusColors, progress: { ready, desired } };
  }
  const ready = count(status.readyReplicas);
  const desired = count(spec.replicas);
  return { status: replicaStatus(ready, desired), colors: replicaStatusColors, progress: { ready, desired } };
}
