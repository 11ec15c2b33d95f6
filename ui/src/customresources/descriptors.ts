import type { DescriptorColumn } from "./columnValue";

// The columns of a kind that has no list of its own: a custom kind's printer
// columns, or one of the fixed sets of built-in kinds below.

export type Scope = "Namespaced" | "Cluster";

export interface ResourceDescriptor {
  apiGroup: string;
  version: string;
  kind: string;
  scope: Scope;
  columns: DescriptorColumn[];
}

export const apiVersionOf = (d: { apiGroup: string; version: string }): string =>
  d.apiGroup ? `${d.apiGroup}/${d.version}` : d.version;

const key = (apiVersion: string, kind: string) => `${apiVersion}.${kind}`;

const col = (name: string, type: string, jsonPath: string): DescriptorColumn => ({ name, type, jsonPath });

const subjectColumns = [
  col("Users", "list", ".subjects.[?(@.kind === 'User')].name"),
  col("Groups", "list", ".subjects.[?(@.kind === 'Group')].name"),
  col("Service Accounts", "list", ".subjects.[?(@.kind === 'ServiceAccount')].name"),
];

const fixed = (apiVersion: string, kind: string, scope: Scope, columns: DescriptorColumn[]): ResourceDescriptor => {
  const slash = apiVersion.indexOf("/");
  return {
    apiGroup: slash < 0 ? "" : apiVersion.slice(0, slash),
    version: slash < 0 ? apiVersion : apiVersion.slice(slash + 1),
    kind,
    scope,
    columns,
  };
};

const N: Scope = "Namespaced";
const C: Scope = "Cluster";

export const FIXED_DESCRIPTORS: ResourceDescriptor[] = [
  fixed("rbac.authorization.k8s.io/v1", "Role", N, [col("Rules", "string", ".rules.length")]),
  fixed("rbac.authorization.k8s.io/v1", "RoleBinding", N, [col("Role", "string", ".roleRef.name"), ...subjectColumns]),
  fixed("rbac.authorization.k8s.io/v1", "ClusterRole", C, [col("Rules", "string", ".rules.length")]),
  fixed("rbac.authorization.k8s.io/v1", "ClusterRoleBinding", C, [col("Cluster Role", "string", ".roleRef.name"), ...subjectColumns]),
  fixed("node.k8s.io/v1", "RuntimeClass", C, [col("Handler", "string", ".handler")]),
  fixed("admissionregistration.k8s.io/v1", "MutatingWebhookConfiguration", C, [col("Webhooks", "number", ".webhooks.length")]),
  fixed("admissionregistration.k8s.io/v1", "ValidatingWebhookConfiguration", C, [col("Webhooks", "number", ".webhooks.length")]),
  fixed("coordination.k8s.io/v1", "Lease", N, [col("Holder", "string", ".spec.holderIdentity"), col("Last Renew", "date", ".spec.renewTime")]),
  fixed("v1", "PodTemplate", N, [
    col("Containers", "string", ".template.spec.containers[*].name"),
    col("Images", "string", ".template.spec.containers[*].image"),
    col("Pod Labels", "map", ".template.metadata.labels"),
  ]),
  fixed("networking.k8s.io/v1", "IngressClass", C, [col("Controller", "string", ".spec.controller")]),
  fixed("v1", "LimitRange", N, [col("Limits", "number", ".spec.limits.length")]),
  fixed("storage.k8s.io/v1", "CSIDriver", C, [
    col("Attach Required", "boolean", ".spec.attachRequired"),
    col("Pod Info on Mount", "boolean", ".spec.podInfoOnMount"),
    col("Volume Lifecycle Modes", "list", ".spec.volumeLifecycleModes"),
    col("Storage Capacity", "boolean", ".spec.storageCapacity"),
    col("Group Policy", "string", ".spec.fsGroupPolicy"),
    col("Requires Republish", "boolean", ".spec.requiresRepublish"),
  ]),
  fixed("storage.k8s.io/v1", "CSINode", C, [col("Drivers", "list", ".spec.drivers.[*].name")]),
  fixed("storage.k8s.io/v1", "StorageClass", C, [
    col("Default", "string", ".metadata.annotations.[storageclass.kubernetes.io/is-default-class]"),
    col("Provisioner", "string", ".provisioner"),
    col("Reclaim Policy", "string", ".reclaimPolicy"),
    col("Volume Binding Mode", "string", ".volumeBindingMode"),
    col("Allow Volume Expansion", "boolean", ".allowVolumeExpansion"),
  ]),
  fixed("storage.k8s.io/v1", "VolumeAttributesClass", C, [col("Driver Name", "string", ".driverName")]),
];

const fixedByKey = new Map(FIXED_DESCRIPTORS.map((d) => [key(apiVersionOf(d), d.kind), d]));

// Descriptors learnt from the clusters' definitions; a later one of a kind
// replaces the earlier (the definition may have changed).
const learnt = new Map<string, ResourceDescriptor>();

export function registerDescriptor(descriptor: ResourceDescriptor): void {
  learnt.set(key(apiVersionOf(descriptor), descriptor.kind), descriptor);
}

// A fixed descriptor is used at once; else the one learnt from a definition.
export function descriptorOf(apiVersion: string, kind: string): ResourceDescriptor | undefined {
  const k = key(apiVersion, kind);
  return fixedByKey.get(k) ?? learnt.get(k);
}

export function isFixedKind(apiVersion: string, kind: string): boolean {
  return fixedByKey.has(key(apiVersion, kind));
}

// Columns the shared Name, Namespace and Age columns already show.
const SHARED_PATHS = new Set([".metadata.creationTimestamp", ".metadata.name", ".metadata.namespace"]);

export function ownColumns(descriptor: ResourceDescriptor): DescriptorColumn[] {
  return descriptor.columns.filter((c) => !SHARED_PATHS.has(c.jsonPath));
}
