// The explorer's dedicated views, tried in this order. `entry` tells whether
// the view ships in the entry script or in a chunk loaded on first use.

type Scope = "namespaced" | "cluster";

export interface ViewEntry {
  pattern: string;
  view: string;
  entry: boolean;
}

interface DedicatedKind {
  apiVersion: string;
  kind: string;
  scope: Scope;
  listInEntry: boolean;
  viewInEntry: boolean;
}

const E = true;
const C = false;
const N: Scope = "namespaced";
const S: Scope = "cluster";

// prettier-ignore
export const DEDICATED_KINDS: DedicatedKind[] = ([
  ["helm/v1", "Release", N, E, C],
  ["v1", "Pod", N, E, E],
  ["v1", "Namespace", S, E, E],
  ["apps/v1", "Deployment", N, E, E],
  ["policy/v1", "PodDisruptionBudget", N, E, C],
  ["apps/v1", "ReplicaSet", N, E, E],
  ["apps/v1", "DaemonSet", N, E, E],
  ["apps/v1", "StatefulSet", N, E, E],
  ["batch/v1", "Job", N, E, E],
  ["batch/v1", "CronJob", N, E, E],
  ["v1", "Service", N, E, E],
  ["v1", "ConfigMap", N, E, E],
  ["v1", "Secret", N, E, E],
  ["v1", "PersistentVolume", S, C, C],
  ["v1", "PersistentVolumeClaim", N, E, C],
  ["storage.k8s.io/v1", "VolumeAttachment", S, C, C],
  ["networking.k8s.io/v1", "Ingress", N, C, C],
  ["v1", "Node", S, E, E],
  ["discovery.k8s.io/v1", "EndpointSlice", N, C, C],
  ["networking.k8s.io/v1", "NetworkPolicy", N, C, C],
  ["autoscaling/v2", "HorizontalPodAutoscaler", N, E, C],
  ["v1", "ServiceAccount", N, E, C],
  ["v1", "ResourceQuota", N, E, C],
  ["scheduling.k8s.io/v1", "PriorityClass", S, C, C],
  ["admissionregistration.k8s.io/v1", "MutatingAdmissionPolicy", S, C, C],
  ["admissionregistration.k8s.io/v1", "MutatingAdmissionPolicyBinding", S, C, C],
  ["admissionregistration.k8s.io/v1", "ValidatingAdmissionPolicy", S, C, C],
  ["admissionregistration.k8s.io/v1", "ValidatingAdmissionPolicyBinding", S, C, C],
  ["apiextensions.k8s.io/v1", "CustomResourceDefinition", S, C, C],
  ["cert-manager.io/v1", "Certificate", N, C, C],
  ["cert-manager.io/v1", "Issuer", N, C, C],
  ["cert-manager.io/v1", "ClusterIssuer", S, C, C],
  ["external-secrets.io/v1", "ExternalSecret", N, C, C],
  ["external-secrets.io/v1", "ClusterExternalSecret", S, C, C],
  ["external-secrets.io/v1", "SecretStore", N, C, C],
  ["external-secrets.io/v1", "ClusterSecretStore", S, C, C],
  ["gateway.networking.k8s.io/v1", "Gateway", N, C, C],
  ["gateway.networking.k8s.io/v1", "GatewayClass", S, C, C],
  ["gateway.networking.k8s.io/v1", "GRPCRoute", N, C, C],
  ["gateway.networking.k8s.io/v1", "HTTPRoute", N, C, C],
  ["gateway.networking.k8s.io/v1", "TCPRoute", N, C, C],
  ["gateway.networking.k8s.io/v1", "TLSRoute", N, C, C],
  ["argoproj.io/v1alpha1", "Application", N, C, C],
  ["argoproj.io/v1alpha1", "Rollout", N, E, C],
  ["argoproj.io/v1alpha1", "AnalysisRun", N, C, C],
  ["argoproj.io/v1alpha1", "AnalysisTemplate", N, C, C],
  ["argoproj.io/v1alpha1", "ClusterAnalysisTemplate", S, C, C],
  ["keda.sh/v1alpha1", "ScaledObject", N, C, C],
  ["autoscaling.k8s.io/v1", "VerticalPodAutoscaler", N, C, C],
  ["karpenter.azure.com/v1beta1", "AKSNodeClass", S, C, C],
  ["karpenter.k8s.gcp/v1alpha1", "GCENodeClass", S, C, C],
  ["karpenter.k8s.aws/v1", "EC2NodeClass", S, C, C],
  ["karpenter.sh/v1", "NodePool", S, C, C],
  ["karpenter.sh/v1", "NodeClaim", S, C, C],
  ["source.toolkit.fluxcd.io/v1", "GitRepository", N, C, C],
  ["source.toolkit.fluxcd.io/v1", "HelmRepository", N, C, C],
  ["kustomize.toolkit.fluxcd.io/v1", "Kustomization", N, E, C],
  ["helm.toolkit.fluxcd.io/v2", "HelmRelease", N, E, C],
] as const).map(([apiVersion, kind, scope, listInEntry, viewInEntry]) => ({ apiVersion, kind, scope, listInEntry, viewInEntry }));

const SPECIAL_VIEWS: ViewEntry[] = [
  { pattern: "/cluster", view: "ClusterOverview", entry: true },
  { pattern: "/workload", view: "WorkloadOverview", entry: true },
  { pattern: "/event", view: "EventList", entry: false },
  { pattern: "/logs", view: "LogsView", entry: false },
  { pattern: "/compare", view: "CompareView", entry: false },
  { pattern: "/design", view: "DesignSystem", entry: false },
];

export const VIEW_TABLE: ViewEntry[] = [
  ...SPECIAL_VIEWS,
  ...DEDICATED_KINDS.flatMap((k) => [
    { pattern: `/${k.apiVersion}/${k.kind}`, view: `${k.kind}List`, entry: k.listInEntry },
    {
      pattern: `/${k.apiVersion}/${k.kind}/:context${k.scope === "namespaced" ? "/:namespace" : ""}/:name`,
      view: `${k.kind}View`,
      entry: k.viewInEntry,
    },
  ]),
];

export const GENERIC_LIST = "CustomResourcesList";
export const GENERIC_VIEW = "CustomResourceView";

// Older path forms named a built-in kind by its lower-cased name.
const ALIASED_KINDS = new Set([
  "Pod", "Namespace", "Deployment", "PodDisruptionBudget", "ReplicaSet", "DaemonSet", "StatefulSet", "Job",
  "CronJob", "Service", "ConfigMap", "Secret", "PersistentVolume", "PersistentVolumeClaim", "VolumeAttachment",
  "Ingress", "Node", "EndpointSlice", "NetworkPolicy", "HorizontalPodAutoscaler", "ServiceAccount", "ResourceQuota",
  "PriorityClass", "MutatingAdmissionPolicy", "MutatingAdmissionPolicyBinding", "ValidatingAdmissionPolicy",
  "ValidatingAdmissionPolicyBinding", "CustomResourceDefinition", "Release",
]);

export const KIND_ALIASES: Record<string, string[]> = Object.fromEntries(
  DEDICATED_KINDS.filter((k) => ALIASED_KINDS.has(k.kind)).map((k) => [
    k.kind.toLowerCase(),
    [...k.apiVersion.split("/"), k.kind],
  ]),
);
