import { useContext } from "solid-js";
import type { CustomApiGroups } from "../customresources/catalogue";
import { CustomResourcesContext } from "../customresources/useCustomResources";

// The built-in kinds that live in a namespace; the catalogue of custom kinds
// adds its namespaced kinds to these.
const NAMESPACED_BUILTIN_KINDS: readonly string[] = [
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

// The catalogue's namespaced kinds; none while it loads or when it failed.
export function customNamespacedKinds(groups: CustomApiGroups, unsettled: boolean): string[] {
  if (unsettled) return [];
  return Object.values(groups).flatMap((kinds) => kinds.filter((k) => k.scope === "Namespaced").map((k) => k.kind));
}

// The namespaced kinds of the window's contexts: the built-in ones, then the
// custom ones once the catalogue has loaded.
export function useNamespacedKinds(): () => string[] {
  const custom = useContext(CustomResourcesContext);
  return () => namespacedKinds(custom ? customNamespacedKinds(custom.customApiGroups(), custom.loading() || custom.failed()) : []);
}
