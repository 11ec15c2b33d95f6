import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of Secrets: the base fields for now; the kind's own fields join here.
export const secretRow: RowConverter = (base) => ({ ...base });

registerRowConverter("v1", "Secret", secretRow);
