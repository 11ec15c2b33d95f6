import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of PersistentVolumeClaims: the base fields for now; the kind's own fields join here.
export const persistentVolumeClaimRow: RowConverter = (base) => ({ ...base });

export const persistentVolumeClaimStatusColors = statusColors({ Terminating: "info", Pending: "warning", Bound: "success", Lost: "error" }, "muted");

registerRowConverter("v1", "PersistentVolumeClaim", persistentVolumeClaimRow);
