import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of ResourceQuotas: the base fields for now; the kind's own fields join here.
export const resourceQuotaRow: RowConverter = (base) => ({ ...base });

export const resourceQuotaStatusColors = statusColors({ Exhausted: "error", Warning: "warning" }, "success");

registerRowConverter("v1", "ResourceQuota", resourceQuotaRow);
