import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of PodDisruptionBudgets: the base fields for now; the kind's own fields join here.
export const podDisruptionBudgetRow: RowConverter = (base) => ({ ...base });

export const podDisruptionBudgetStatusColors = statusColors({ DisruptionAllowed: "success", Unknown: "muted" }, "error");

registerRowConverter("policy/v1", "PodDisruptionBudget", podDisruptionBudgetRow);
