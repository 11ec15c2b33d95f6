import { kindList } from "../../kindkit/kindList";
import { ScaleMinMax, Separator } from "../../actions/entries";
import { genericMenus, objectEntries } from "../../actions/menus";
import { hpaRange } from "./row";
import { ageOfColumn, numberColumn, statusColumn, textColumn } from "../../kindkit/cells";
import { metricsColumn, minMaxColumn, targetRefColumn } from "./cells";
import { horizontalPodAutoscalerStatusColors } from "./row";

export default kindList({
  apiVersion: "autoscaling/v2",
  kind: "HorizontalPodAutoscaler",
  namespaced: true,
  menuActions: {
    single: (ref, row) => [ScaleMinMax(ref, hpaRange(row)), Separator(), ...objectEntries(ref)],
    multiple: genericMenus.multiple,
  },
  columns: {
    status: statusColumn(horizontalPodAutoscalerStatusColors, "6rem"),
    replicas: numberColumn("Replicas"),
    desired: numberColumn("Desired"),
    minPods: minMaxColumn,
    targetsRaw: metricsColumn,
    targetRef: targetRefColumn,
    conditions: textColumn("Conditions"),
    lastScaleTime: ageOfColumn("Last Scale"),
  },
});
