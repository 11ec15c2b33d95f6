import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatusColors } from "../replicaStatus";

// Rows of Deployments: the base fields for now; the kind's own fields join here.
export const deploymentRow: RowConverter = (base) => ({ ...base });

export const deploymentStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "Deployment", deploymentRow);
