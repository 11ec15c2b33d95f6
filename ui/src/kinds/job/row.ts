import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of Jobs: the base fields for now; the kind's own fields join here.
export const jobRow: RowConverter = (base) => ({ ...base });

export const jobStatusColors = statusColors({ Suspended: "warning", Pending: "warning", SuccessCriteriaMet: "muted", Complete: "muted", Running: "success" }, "error");

registerRowConverter("batch/v1", "Job", jobRow);
