import { StatusBadge } from "../../components/StatusBadge";
import { statusColors } from "../../components/statusColor";
import type { Row } from "../../watch";
import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn, type KindColumn } from "../../kindkit/cells";
import "./row";

export const yesNo = (v: unknown) => (v === true ? "Yes" : "No");
export const globalDefaultColors = statusColors({ Yes: "success" }, "muted");
export const preemptionColors = statusColors({ PreemptLowerPriority: "info", Never: "warning" }, "muted");

const badge =
  (title: string, colors: typeof preemptionColors, text: (v: unknown) => string = String): KindColumn =>
  (key) => ({ title, filterable: true, display: (row: Row) => <StatusBadge status={text(row[key])} colors={colors} /> });

export default kindList({
  apiVersion: "scheduling.k8s.io/v1",
  kind: "PriorityClass",
  namespaced: false,
  columns: {
    description: textColumn("Description"),
    preemptionPolicy: badge("Preemption Policy", preemptionColors),
    globalDefault: badge("Global Default", globalDefaultColors, yesNo),
    value: numberColumn("Value"),
  },
});
