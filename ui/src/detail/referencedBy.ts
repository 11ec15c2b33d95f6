import type { Row } from "../watch/types";
import type { Reference } from "./references";

export interface KindId {
  apiVersion: string;
  kind: string;
  // Custom kinds show no status.
  custom?: boolean;
}

const WORKLOADS: KindId[] = [
  { apiVersion: "apps/v1", kind: "Deployment" },
  { apiVersion: "apps/v1", kind: "DaemonSet" },
  { apiVersion: "apps/v1", kind: "StatefulSet" },
  { apiVersion: "v1", kind: "Pod" },
  { apiVersion: "batch/v1", kind: "CronJob" },
];
const ROUTES: KindId[] = ["HTTPRoute", "TCPRoute", "TLSRoute", "GRPCRoute"].map((kind) => ({
  apiVersion: "gateway.networking.k8s.io/v1",
  kind,
  custom: true,
}));
const VOLUME_ATTACHMENT: KindId = { apiVersion: "storage.k8s.io/v1", kind: "VolumeAttachment" };

// The kinds whose objects may refer to an object of a kind.
export const REFERRING_KINDS: Record<string, KindId[]> = {
  ConfigMap: WORKLOADS,
  Secret: WORKLOADS,
  ServiceAccount: WORKLOADS,
  PriorityClass: WORKLOADS,
  PersistentVolumeClaim: [...WORKLOADS, { apiVersion: "v1", kind: "PersistentVolume" }],
  Service: [...ROUTES, { apiVersion: "networking.k8s.io/v1", kind: "Ingress" }],
  PersistentVolume: [{ apiVersion: "v1", kind: "PersistentVolumeClaim" }, VOLUME_ATTACHMENT],
  Node: [VOLUME_ATTACHMENT],
};

export interface ReferringEntry {
  apiVersion: string;
  kind: string;
  context: string;
  namespace: string;
  name: string;
  status?: string;
  creationTimestamp: string;
}

export function refersTo(references: Reference[] | undefined, kind: string, name: string): boolean {
  return (references ?? []).some((r) => r.kind === kind && r.name === name);
}

export function entryOf(id: KindId, row: Row): ReferringEntry {
  return {
    apiVersion: id.apiVersion,
    kind: id.kind,
    context: row.context,
    namespace: row.namespace,
    name: row.name,
    status: id.custom || typeof row.status !== "string" ? undefined : row.status,
    creationTimestamp: row.creationTimestamp,
  };
}

// One entry per object, grouped by kind in the order the kinds come.
export function groupEntries(entries: ReferringEntry[]): Map<string, ReferringEntry[]> {
  const seen = new Set<string>();
  const groups = new Map<string, ReferringEntry[]>();
  for (const e of entries) {
    const key = [e.apiVersion, e.kind, e.namespace, e.name].join("\u0000");
    if (seen.has(key)) continue;
    seen.add(key);
    const group = groups.get(e.kind) ?? [];
    group.push(e);
    groups.set(e.kind, group);
  }
  return groups;
}

// Completed ones last, the others newest first.
export function orderEntries(entries: readonly ReferringEntry[]): ReferringEntry[] {
  const time = (e: ReferringEntry) => Date.parse(e.creationTimestamp) || 0;
  return [...entries].sort((a, b) => {
    const done = Number(a.status === "Completed") - Number(b.status === "Completed");
    return done !== 0 ? done : time(b) - time(a);
  });
}

export function filterEntries<T extends { name: string }>(entries: readonly T[], text: string): T[] {
  const needle = text.trim().toLowerCase();
  return needle === "" ? [...entries] : entries.filter((e) => e.name.toLowerCase().includes(needle));
}

// References grouped by their group, else by kind.
export function groupReferences(references: Reference[]): Map<string, Reference[]> {
  const groups = new Map<string, Reference[]>();
  for (const r of references) {
    const key = r.group ?? r.kind;
    groups.set(key, [...(groups.get(key) ?? []), r]);
  }
  return groups;
}

export const SHOWN_PER_GROUP = 3;
