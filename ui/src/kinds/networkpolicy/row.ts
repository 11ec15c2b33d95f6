import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of NetworkPolicies: the base fields for now; the kind's own fields join here.
export const networkPolicyRow: RowConverter = (base) => ({ ...base });

registerRowConverter("networking.k8s.io/v1", "NetworkPolicy", networkPolicyRow);
