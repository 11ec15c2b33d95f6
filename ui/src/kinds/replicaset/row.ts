import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatusColors } from "../replicaStatus";

// Rows of ReplicaSets: the base fields for now; the kind's own fields join here.
export const replicaSetRow: RowConverter = (base) => ({ ...base });

export const replicaSetStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "ReplicaSet", replicaSetRow);
