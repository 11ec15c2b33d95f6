// What an object refers to, as the metadata panel lists it and as pages
// referring to an object find it.
export interface Reference {
  kind: string;
  apiVersion: string;
  name: string;
  namespace: string;
  context: string;
  group?: string;
}

type Json = Record<string, unknown>;
const obj = (v: unknown): Json => (v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
const list = (v: unknown): Json[] => (Array.isArray(v) ? v.map(obj) : []);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

const CLUSTER_SCOPED = new Set(["PriorityClass", "RuntimeClass"]);
const API_VERSIONS: Record<string, string> = {
  ConfigMap: "v1",
  Secret: "v1",
  ServiceAccount: "v1",
  PersistentVolumeClaim: "v1",
  PriorityClass: "scheduling.k8s.io/v1",
  RuntimeClass: "node.k8s.io/v1",
};

// Volume sources whose secret is named `secretRef`.
const SECRET_REF_VOLUMES = ["cephfs", "cinder", "flexVolume", "iscsi", "rbd", "scaleIO", "storageos"];

// The references of a pod spec: service account, priority and runtime class,
// volumes, pull secrets, and the containers' environment sources, in that
// order; a later entry for the same object replaces an earlier one in its place.
export function podSpecReferences(spec: unknown, context: string, namespace: string): Reference[] {
  const s = obj(spec);
  const found = new Map<string, Reference>();
  const add = (kind: string, name: unknown, group?: string) => {
    const n = text(name);
    if (!n) return;
    const ns = CLUSTER_SCOPED.has(kind) ? "" : namespace;
    const ref: Reference = { kind, name: n, namespace: ns, apiVersion: API_VERSIONS[kind], context };
    if (group) ref.group = group;
    const key = `${kind}\u0000${ns}\u0000${n}`;
    found.set(key, ref);
  };
  add("ServiceAccount", s.serviceAccountName);
  add("PriorityClass", s.priorityClassName);
  add("RuntimeClass", s.runtimeClassName);
  for (const v of list(s.volumes)) {
    add("ConfigMap", obj(v.configMap).name);
    add("Secret", obj(v.secret).secretName);
    add("PersistentVolumeClaim", obj(v.persistentVolumeClaim).claimName);
    for (const source of list(obj(v.projected).sources)) {
      add("ConfigMap", obj(source.configMap).name);
      add("Secret", obj(source.secret).name);
    }
    add("Secret", obj(obj(v.csi).nodePublishSecretRef).name);
    add("Secret", obj(v.azureFile).secretName);
    for (const key of SECRET_REF_VOLUMES) add("Secret", obj(obj(v[key]).secretRef).name);
  }
  for (const p of list(s.imagePullSecrets)) add("Secret", p.name, "Pull Secret");
  for (const c of [...list(s.initContainers), ...list(s.containers)]) {
    for (const from of list(c.envFrom)) {
      add("ConfigMap", obj(from.configMapRef).name);
      add("Secret", obj(from.secretRef).name);
    }
    for (const e of list(c.env)) {
      const source = obj(e.valueFrom);
      add("ConfigMap", obj(source.configMapKeyRef).name);
      add("Secret", obj(source.secretKeyRef).name);
    }
  }
  return [...found.values()];
}

// Where each kind that runs pods keeps its pod spec.
const POD_SPEC_PATHS: Record<string, string[]> = {
  Pod: ["spec"],
  Deployment: ["spec", "template", "spec"],
  DaemonSet: ["spec", "template", "spec"],
  StatefulSet: ["spec", "template", "spec"],
  CronJob: ["spec", "jobTemplate", "spec", "template", "spec"],
};

export function podSpecOf(kind: string, object: unknown): unknown {
  const path = POD_SPEC_PATHS[kind];
  if (!path) return undefined;
  let at: unknown = object;
  for (const key of path) at = obj(at)[key];
  return at;
}

// The references of a Pod or of the pod template of a workload.
export function workloadReferences(kind: string, object: { metadata?: { namespace?: string }; headers?: { context: string } }): Reference[] {
  const spec = podSpecOf(kind, object);
  if (spec === undefined) return [];
  return podSpecReferences(spec, object.headers?.context ?? "", object.metadata?.namespace ?? "");
}
