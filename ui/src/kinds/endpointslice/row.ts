import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of EndpointSlices: the base fields for now; the kind's own fields join here.
export const endpointSliceRow: RowConverter = (base) => ({ ...base });

registerRowConverter("discovery.k8s.io/v1", "EndpointSlice", endpointSliceRow);
