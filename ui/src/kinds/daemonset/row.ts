import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatusColors } from "../replicaStatus";

// Rows of DaemonSets: the base fields for now; the kind's own fields join here.
export const daemonSetRow: RowConverter = (base) => ({ ...base });

export const daemonSetStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "DaemonSet", daemonSetRow);
