import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { sortConditions, type Condition } from "../../detail/conditions";
import { addQuantities, parseQuantity } from "../../metrics/quantity";
import type { VpaSpec, VpaStatus } from "./types";

export const VPA_VERSION = "autoscaling.k8s.io/v1";
export const VPA_KIND = "VerticalPodAutoscaler";

const isTrue = (conditions: Condition[] | undefined, type: string) => (conditions ?? []).some((c) => c?.type === type && c.status === "True");

export function vpaStatus(conditions: Condition[] | undefined): string {
  if (isTrue(conditions, "ConfigUnsupported")) return "ConfigUnsupported";
  if (isTrue(conditions, "NoPodsMatched")) return "NoPodsMatched";
  if (isTrue(conditions, "RecommendationProvided")) return isTrue(conditions, "LowConfidence") ? "LowConfidence" : "Provided";
  if (isTrue(conditions, "FetchingHistory")) return "FetchingHistory";
  return "Pending";
}

export const vpaStatusColors = statusColors(
  { Provided: "success", LowConfidence: "warning", FetchingHistory: "warning", NoPodsMatched: "warning", Pending: "warning" },
  "error",
);

const STATUS_DESCRIPTIONS: Record<string, string> = {
  Provided: "VPA has a recommendation for this workload.",
  LowConfidence: "VPA has a recommendation, but not much confidence in it yet, usually because there's little usage history.",
  FetchingHistory: "VPA is loading past usage of this workload before it recommends anything.",
  NoPodsMatched: "No pods match the target workload, so VPA has nothing to measure.",
  ConfigUnsupported: "VPA doesn't support this configuration and won't recommend anything, see the conditions.",
  Pending: "VPA hasn't made a recommendation yet.",
};

export function statusDescription(status: string, conditions: Condition[] | undefined): string {
  if (status === "Pending" && (conditions ?? []).length === 0)
    return "VPA hasn't made a recommendation yet. If this doesn't change, check that the VPA recommender is running in the cluster.";
  return STATUS_DESCRIPTIONS[status] ?? "";
}

export const UPDATE_MODES: { mode: string; description: string }[] = [
  { mode: "Off", description: "Only computes recommendations, never changes pods." },
  { mode: "Initial", description: "Sets requests when pods are created, never changes running pods." },
  { mode: "Recreate", description: "Sets requests when pods are created, and evicts running pods that are outside the recommended range." },
  { mode: "InPlaceOrRecreate", description: "Resizes running pods in place when possible, and evicts them otherwise. Requires a VPA version with in-place updates." },
  { mode: "Auto", description: "Same as Recreate today. This is the default when no mode is set." },
];

export const modeDescription = (mode: string): string => UPDATE_MODES.find((m) => m.mode === mode)?.description ?? "";

export const updateModeOf = (spec: VpaSpec | undefined): string => {
  const mode = spec?.updatePolicy?.updateMode;
  return typeof mode === "string" && mode ? mode : "Auto";
};

// The apiVersion of a target kind the VPA names without one.
export function targetApiVersion(kind: string, apiVersion: string | undefined): string {
  if (apiVersion) return apiVersion;
  if (kind === "Job" || kind === "CronJob") return "batch/v1";
  if (kind === "ReplicationController") return "v1";
  return "apps/v1";
}

// The sum of the recommended targets of every container: millicores, KiB;
// none without a target.
function targetSum(status: VpaStatus | undefined, resource: "cpu" | "memory"): number | undefined {
  const targets = (status?.recommendation?.containerRecommendations ?? []).map((r) => r?.target?.[resource]).filter((v) => v !== undefined);
  return targets.length === 0 ? undefined : targets.reduce<number | undefined>((sum, v) => addQuantities(sum, parseQuantity(resource, v)), 0);
}

export const verticalPodAutoscalerRow: RowConverter = (base, object) => {
  const spec = object.spec as VpaSpec | undefined;
  const status = object.status as VpaStatus | undefined;
  const conditions = Array.isArray(status?.conditions) ? status.conditions : undefined;
  const ref = spec?.targetRef;
  const kind = typeof ref?.kind === "string" ? ref.kind : "";
  const name = typeof ref?.name === "string" ? ref.name : "";
  return {
    ...base,
    status: vpaStatus(conditions),
    statusDescription: statusDescription(vpaStatus(conditions), conditions),
    mode: updateModeOf(spec),
    target: ref ? `${kind}: ${name}` : "",
    targetApiVersion: ref ? targetApiVersion(kind, ref.apiVersion) : undefined,
    targetKind: kind,
    targetName: name,
    cpu: targetSum(status, "cpu"),
    memory: targetSum(status, "memory"),
    conditions: sortConditions(VPA_KIND, conditions)
      .unhealthy.map((c) => c.type)
      .join(", "),
  };
};

export function registerVpaRows(): void {
  registerRowConverter(VPA_VERSION, VPA_KIND, verticalPodAutoscalerRow);
}
