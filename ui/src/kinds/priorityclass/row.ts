import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of PriorityClasses: the base fields for now; the kind's own fields join here.
export const priorityClassRow: RowConverter = (base) => ({ ...base });

registerRowConverter("scheduling.k8s.io/v1", "PriorityClass", priorityClassRow);
