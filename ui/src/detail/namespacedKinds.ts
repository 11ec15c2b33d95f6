// The built-in kinds that live in a namespace; the catalogue of custom kinds
// adds its namespaced kinds to these.
export const NAMESPACED_BUILTIN_KINDS: readonly string[] = [
  "ConfigMap", "Endpoints", "LimitRange", "PersistentVolumeClaim", "Pod", "PodTemplate", "ReplicationController",
  "ResourceQuota", "Secret", "ServiceAccount", "Service", "ControllerRevision", "DaemonSet", "Deployment", "ReplicaSet",
  "StatefulSet", "HorizontalPodAutoscaler", "CronJob", "Job", "EndpointSlice", "Ingress", "NetworkPolicy",
  "PodDisruptionBudget", "RoleBinding", "Role", "CSIStorageCapacity",
];

const builtin = new Set(NAMESPACED_BUILTIN_KINDS);

export function namespacedKinds(customNamespaced: readonly string[] = []): string[] {
  return [...NAMESPACED_BUILTIN_KINDS, ...customNamespaced];
}

export function isNamespacedKind(kind: string, customNamespaced: readonly string[] = []): boolean {
  return builtin.has(kind) || customNamespaced.includes(kind);
}
