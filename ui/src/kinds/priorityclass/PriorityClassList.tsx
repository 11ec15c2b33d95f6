import { kindList } from "../kindList";
import { numberColumn, textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "scheduling.k8s.io/v1",
  kind: "PriorityClass",
  namespaced: false,
  columns: {
    description: textColumn("Description"),
    preemptionPolicy: textColumn("Preemption Policy"),
    globalDefault: textColumn("Global Default"),
    value: numberColumn("Value"),
  },
});
