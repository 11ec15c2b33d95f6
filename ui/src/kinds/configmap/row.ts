import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of ConfigMaps: the base fields for now; the kind's own fields join here.
export const configMapRow: RowConverter = (base) => ({ ...base });

registerRowConverter("v1", "ConfigMap", configMapRow);
