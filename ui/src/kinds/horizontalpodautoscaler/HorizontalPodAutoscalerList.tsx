import { kindList } from "../kindList";
import { ageOfColumn, numberColumn, statusColumn, textColumn } from "../cells";
import { horizontalPodAutoscalerStatusColors } from "./row";

export default kindList({
  apiVersion: "autoscaling/v2",
  kind: "HorizontalPodAutoscaler",
  namespaced: true,
  columns: {
    status: statusColumn(horizontalPodAutoscalerStatusColors, "6rem"),
    replicas: numberColumn("Replicas"),
    desired: numberColumn("Desired"),
    minPods: textColumn("Min/Max Pods"),
    targets: textColumn("Metric: Current / Target", "14rem"),
    targetRef: textColumn("Target Ref", "18rem"),
    conditions: textColumn("Conditions"),
    lastScaleTime: ageOfColumn("Last Scale"),
  },
});
