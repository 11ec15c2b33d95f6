import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatusColors } from "../replicaStatus";

// Rows of StatefulSets: the base fields for now; the kind's own fields join here.
export const statefulSetRow: RowConverter = (base) => ({ ...base });

export const statefulSetStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "StatefulSet", statefulSetRow);
