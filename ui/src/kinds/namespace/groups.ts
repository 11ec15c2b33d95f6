import type { KindListView } from "../../kindkit/kindList";
import CronJobList from "../cronjob/CronJobList";
import DaemonSetList from "../daemonset/DaemonSetList";
import DeploymentList from "../deployment/DeploymentList";
import HorizontalPodAutoscalerList from "../horizontalpodautoscaler/HorizontalPodAutoscalerList";
import JobList from "../job/JobList";
import PersistentVolumeClaimList from "../persistentvolumeclaim/PersistentVolumeClaimList";
import PodList from "../pod/PodList";
import PodDisruptionBudgetList from "../poddisruptionbudget/PodDisruptionBudgetList";
import ResourceQuotaList from "../resourcequota/ResourceQuotaList";
import ServiceList from "../service/ServiceList";
import StatefulSetList from "../statefulset/StatefulSetList";
import ConfigMapList from "../configmap/ConfigMapList";
import SecretList from "../secret/SecretList";
import type { StatusColors } from "../../components/statusColor";
import { cronJobStatusColors } from "../cronjob/row";
import { daemonSetStatusColors } from "../daemonset/row";
import { deploymentStatusColors } from "../deployment/row";
import { horizontalPodAutoscalerStatusColors } from "../horizontalpodautoscaler/row";
import { jobStatusColors } from "../job/row";
import { persistentVolumeClaimStatusColors } from "../persistentvolumeclaim/row";
import { podStatusColors } from "../pod/row";
import { podDisruptionBudgetStatusColors } from "../poddisruptionbudget/row";
import { resourceQuotaStatusColors } from "../resourcequota/row";
import { serviceStatusColors } from "../service/row";
import { statefulSetStatusColors } from "../statefulset/row";

export interface ResourceGroup {
  title: string;
  apiVersion: string;
  kind: string;
  colors?: StatusColors;
  // The kind's list, whose columns the group's table shows.
  list?: KindListView;
  // Shown only when a context's catalogue holds the kind.
  custom?: boolean;
}

// The groups of a namespace's page, in their order.
export const NAMESPACE_GROUPS: ResourceGroup[] = [
  { title: "Pods", apiVersion: "v1", kind: "Pod", colors: podStatusColors, list: PodList },
  { title: "Deployments", apiVersion: "apps/v1", kind: "Deployment", colors: deploymentStatusColors, list: DeploymentList },
  { title: "StatefulSets", apiVersion: "apps/v1", kind: "StatefulSet", colors: statefulSetStatusColors, list: StatefulSetList },
  { title: "DaemonSets", apiVersion: "apps/v1", kind: "DaemonSet", colors: daemonSetStatusColors, list: DaemonSetList },
  { title: "Jobs", apiVersion: "batch/v1", kind: "Job", colors: jobStatusColors, list: JobList },
  { title: "CronJobs", apiVersion: "batch/v1", kind: "CronJob", colors: cronJobStatusColors, list: CronJobList },
  { title: "Helm Releases", apiVersion: "helm/v1", kind: "Release" },
  { title: "Flux Helm Releases", apiVersion: "helm.toolkit.fluxcd.io/v2", kind: "HelmRelease", custom: true },
  { title: "Rollouts", apiVersion: "argoproj.io/v1alpha1", kind: "Rollout", custom: true },
  { title: "Kustomizations", apiVersion: "kustomize.toolkit.fluxcd.io/v1", kind: "Kustomization", custom: true },
  { title: "PersistentVolumeClaims", apiVersion: "v1", kind: "PersistentVolumeClaim", colors: persistentVolumeClaimStatusColors, list: PersistentVolumeClaimList },
  { title: "HorizontalPodAutoscalers", apiVersion: "autoscaling/v2", kind: "HorizontalPodAutoscaler", colors: horizontalPodAutoscalerStatusColors, list: HorizontalPodAutoscalerList },
  { title: "PodDisruptionBudgets", apiVersion: "policy/v1", kind: "PodDisruptionBudget", colors: podDisruptionBudgetStatusColors, list: PodDisruptionBudgetList },
  { title: "ResourceQuotas", apiVersion: "v1", kind: "ResourceQuota", colors: resourceQuotaStatusColors, list: ResourceQuotaList },
  { title: "Services", apiVersion: "v1", kind: "Service", colors: serviceStatusColors, list: ServiceList },
  { title: "ConfigMaps", apiVersion: "v1", kind: "ConfigMap", list: ConfigMapList },
  { title: "Secrets", apiVersion: "v1", kind: "Secret", list: SecretList },
  { title: "ServiceAccounts", apiVersion: "v1", kind: "ServiceAccount" },
];

export const groupListId = (g: ResourceGroup) => `namespace-resources-${g.apiVersion}-${g.kind}`;

// "{count} {status}" per status, most frequent first, for the header's bar.
export function statusTally(statuses: string[]): { status: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const s of statuses) counts.set(s, (counts.get(s) ?? 0) + 1);
  return [...counts].map(([status, count]) => ({ status, count })).sort((a, b) => b.count - a.count || a.status.localeCompare(b.status));
}

// The stored set of expanded groups; unreadable text counts as none.
export function readExpanded(text: string | null | undefined): Set<string> {
  try {
    const v: unknown = JSON.parse(text ?? "[]");
    return new Set(Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
  } catch {
    return new Set();
  }
}
