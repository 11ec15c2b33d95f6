import type { KindRef } from "../routes/tabPath";

interface CustomKindRef {
  apiGroup: string;
  version: string;
  kind: string;
  // Versions that also count as serving the kind (the item's list picks one).
  otherVersions?: string[];
}

interface NavItem {
  label: string;
  sublabel?: string;
  path: string;
  // The item's name in the command palette; the label when absent.
  name?: string;
  aliases?: string[];
  // The kind whose objects the palette can browse.
  resource?: KindRef;
  // The item shows only when a selected cluster serves this kind.
  requiredCustomResource?: CustomKindRef;
}

export interface NavGroup {
  label: string;
  items: NavItem[];
}

// An item of a kind: its path is "{apiVersion}/{kind}" and it can be browsed.
function kind(label: string, apiVersion: string, k: string, extra: Partial<NavItem> = {}): NavItem {
  return { label, path: `${apiVersion}/${k}`, resource: { apiVersion, kind: k }, ...extra };
}

// An item that shows only where its custom kind exists.
function custom(label: string, apiGroup: string, version: string, k: string, otherVersions?: string[]): NavItem {
  return { label, path: `${apiGroup}/${version}/${k}`, requiredCustomResource: { apiGroup, version, kind: k, ...(otherVersions ? { otherVersions } : {}) } };
}

const RBAC = "rbac.authorization.k8s.io/v1";
const ADMISSION = "admissionregistration.k8s.io/v1";
const GATEWAY = "gateway.networking.k8s.io";

export const navigationGroups: NavGroup[] = [
  {
    label: "Overview",
    items: [
      { label: "Cluster", path: "cluster", name: "Cluster Overview" },
      { label: "Workloads", path: "workload", name: "Workloads Overview" },
    ],
  },
  {
    label: "Cluster",
    items: [
      kind("Nodes", "v1", "Node"),
      kind("Namespaces", "v1", "Namespace", { aliases: ["ns"] }),
      { label: "Events", path: "event", resource: { apiVersion: "events.k8s.io/v1", kind: "Event" } },
      kind("Lease", "coordination.k8s.io/v1", "Lease", { path: "builtin/coordination.k8s.io/v1/Lease" }),
    ],
  },
  {
    label: "GitOps",
    items: [
      custom("Applications", "argoproj.io", "v1alpha1", "Application"),
      custom("Rollouts", "argoproj.io", "v1alpha1", "Rollout"),
      custom("Kustomizations", "kustomize.toolkit.fluxcd.io", "v1", "Kustomization"),
      custom("Helm Releases", "helm.toolkit.fluxcd.io", "v2", "HelmRelease"),
      custom("Git Repositories", "source.toolkit.fluxcd.io", "v1", "GitRepository"),
      custom("Helm Repositories", "source.toolkit.fluxcd.io", "v1", "HelmRepository"),
    ],
  },
  {
    label: "Workloads",
    items: [
      kind("Deployments", "apps/v1", "Deployment"),
      kind("Pods", "v1", "Pod"),
      kind("ReplicaSets", "apps/v1", "ReplicaSet", { aliases: ["rs"] }),
      kind("DaemonSets", "apps/v1", "DaemonSet", { aliases: ["ds"] }),
      kind("StatefulSets", "apps/v1", "StatefulSet", { aliases: ["sts"] }),
      kind("Jobs", "batch/v1", "Job"),
      kind("CronJobs", "batch/v1", "CronJob"),
    ],
  },
  { label: "Helm", items: [kind("Releases", "helm/v1", "Release", { aliases: ["helm"] })] },
  {
    label: "Networking",
    items: [
      kind("Services", "v1", "Service", { aliases: ["svc"] }),
      custom("HTTP Routes", GATEWAY, "v1", "HTTPRoute"),
      custom("TCP Routes", GATEWAY, "v1", "TCPRoute", ["v1alpha2"]),
      custom("TLS Routes", GATEWAY, "v1", "TLSRoute", ["v1alpha3", "v1alpha2"]),
      custom("GRPC Routes", GATEWAY, "v1", "GRPCRoute"),
      kind("Ingresses", "networking.k8s.io/v1", "Ingress"),
      kind("Network Policies", "networking.k8s.io/v1", "NetworkPolicy"),
      custom("Gateways", GATEWAY, "v1", "Gateway"),
      kind("Endpoint Slices", "discovery.k8s.io/v1", "EndpointSlice"),
      kind("Ingress Classes", "networking.k8s.io/v1", "IngressClass"),
    ],
  },
  {
    label: "Configuration",
    items: [
      kind("Secrets", "v1", "Secret"),
      kind("ConfigMaps", "v1", "ConfigMap", { aliases: ["cm"] }),
      kind("HPA", "autoscaling/v2", "HorizontalPodAutoscaler", {
        sublabel: "v2",
        name: "Horizontal Pod Autoscaler",
        aliases: ["hpa", "horizontal pod autoscaler"],
      }),
      kind("Pod Templates", "v1", "PodTemplate"),
      kind("Limit Ranges", "v1", "LimitRange"),
      kind("Resource Quotas", "v1", "ResourceQuota"),
      kind("Pod Disruption Budgets", "policy/v1", "PodDisruptionBudget"),
    ],
  },
  {
    label: "Storage",
    items: [
      kind("Persistent Volume", "v1", "PersistentVolume", { aliases: ["pv"] }),
      kind("Persistent Volume Claims", "v1", "PersistentVolumeClaim", { aliases: ["pvc"] }),
      kind("Volume Attachments", "storage.k8s.io/v1", "VolumeAttachment", { aliases: ["va", "volumeattachment"] }),
      kind("CSI Nodes", "storage.k8s.io/v1", "CSINode"),
      kind("CSI Drivers", "storage.k8s.io/v1", "CSIDriver"),
      kind("Storage Classes", "storage.k8s.io/v1", "StorageClass"),
      kind("Volume Attributes Classes", "storage.k8s.io/v1", "VolumeAttributesClass"),
    ],
  },
  {
    label: "Access Control",
    items: [
      kind("Service Accounts", "v1", "ServiceAccount"),
      kind("Roles", RBAC, "Role"),
      kind("Role Bindings", RBAC, "RoleBinding"),
      kind("Cluster Roles", RBAC, "ClusterRole"),
      kind("Cluster Role Bindings", RBAC, "ClusterRoleBinding"),
    ],
  },
  {
    label: "Administration",
    items: [
      kind("CRDs", "apiextensions.k8s.io/v1", "CustomResourceDefinition", { name: "Custom Resource Definition", aliases: ["crd"] }),
      kind("Priority Classes", "scheduling.k8s.io/v1", "PriorityClass"),
      kind("Runtime Classes", "node.k8s.io/v1", "RuntimeClass"),
      kind("Mutating Webhooks", ADMISSION, "MutatingWebhookConfiguration"),
      kind("Validating Webhooks", ADMISSION, "ValidatingWebhookConfiguration"),
      kind("Mutating Admission Policies", ADMISSION, "MutatingAdmissionPolicy"),
      kind("Mutating Admission Policy Bindings", ADMISSION, "MutatingAdmissionPolicyBinding"),
      kind("Validating Admission Policies", ADMISSION, "ValidatingAdmissionPolicy"),
      kind("Validating Admission Policy Bindings", ADMISSION, "ValidatingAdmissionPolicyBinding"),
    ],
  },
];

type FindKind = (apiGroup: string, version: string, kind: string) => unknown;

// The groups as the sidebar shows them: items needing a custom kind only where
// a selected cluster serves it, and no group left empty.
export function shownGroups(groups: NavGroup[], find: FindKind): NavGroup[] {
  const out: NavGroup[] = [];
  for (const g of groups) {
    const serves = (r: CustomKindRef) => [r.version, ...(r.otherVersions ?? [])].some((v) => find(r.apiGroup, v, r.kind) !== undefined);
    const items = g.items.filter((i) => !i.requiredCustomResource || serves(i.requiredCustomResource));
    if (items.length > 0) out.push(items.length === g.items.length ? g : { label: g.label, items });
  }
  return out;
}

const pathSegments = (p: string) => p.split("?")[0].split("/").filter((s) => s !== "");

// An item is selected when its path is the leading part of the tab path: a
// name or context further on that happens to equal an item's path does not count.
export function isSelectedPath(tabPath: string, itemPath: string): boolean {
  const tab = pathSegments(tabPath);
  const item = pathSegments(itemPath);
  return item.length > 0 && item.length <= tab.length && item.every((s, i) => s === tab[i]);
}
