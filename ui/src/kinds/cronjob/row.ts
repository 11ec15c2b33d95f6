import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of CronJobs: the base fields for now; the kind's own fields join here.
export const cronJobRow: RowConverter = (base) => ({ ...base });

export const cronJobStatusColors = statusColors({ Scheduled: "success", Paused: "muted" }, "muted");

registerRowConverter("batch/v1", "CronJob", cronJobRow);
