import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of Services: the base fields for now; the kind's own fields join here.
export const serviceRow: RowConverter = (base) => ({ ...base });

export const serviceStatusColors = statusColors({ Active: "success", Pending: "warning" }, "error");

registerRowConverter("v1", "Service", serviceRow);
