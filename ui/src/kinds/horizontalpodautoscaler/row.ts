import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of HorizontalPodAutoscalers: the base fields for now; the kind's own fields join here.
export const horizontalPodAutoscalerRow: RowConverter = (base) => ({ ...base });

export const horizontalPodAutoscalerStatusColors = statusColors({ AtTarget: "success", ScalingUp: "info", ScalingDown: "info", ScalingLimited: "warning", Unknown: "warning", Inactive: "muted" }, "error");

registerRowConverter("autoscaling/v2", "HorizontalPodAutoscaler", horizontalPodAutoscalerRow);
