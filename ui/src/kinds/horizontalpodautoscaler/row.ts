import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

interface OwnerReference {
  apiVersion?: string;
  kind?: string;
  name?: string;
}

// "{apiVersion}:{kind}:{name}" of the first owner, the empty text without one.
export function ownerRefText(owners: unknown): string {
  const first = Array.isArray(owners) ? (owners[0] as OwnerReference | undefined) : undefined;
  return first ? `${first.apiVersion ?? ""}:${first.kind ?? ""}:${first.name ?? ""}` : "";
}

// Rows of HorizontalPodAutoscalers: the base fields for now; the kind's own fields join here.
export const horizontalPodAutoscalerRow: RowConverter = (base, object) => {
  const spec = object.spec as { scaleTargetRef?: unknown } | undefined;
  return { ...base, targetRefRaw: spec?.scaleTargetRef, ownerRef: ownerRefText(object.metadata?.ownerReferences) };
};

export const horizontalPodAutoscalerStatusColors = statusColors({ AtTarget: "success", ScalingUp: "info", ScalingDown: "info", ScalingLimited: "warning", Unknown: "warning", Inactive: "muted" }, "error");

registerRowConverter("autoscaling/v2", "HorizontalPodAutoscaler", horizontalPodAutoscalerRow);
