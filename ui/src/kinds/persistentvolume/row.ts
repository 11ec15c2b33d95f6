import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of PersistentVolumes: the base fields for now; the kind's own fields join here.
export const persistentVolumeRow: RowConverter = (base) => ({ ...base });

export const persistentVolumeStatusColors = statusColors({ Terminating: "info", Available: "info", Released: "warning", Bound: "success" }, "error");

registerRowConverter("v1", "PersistentVolume", persistentVolumeRow);
