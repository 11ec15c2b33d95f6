import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of MutatingAdmissionPolicies: the base fields for now; the kind's own fields join here.
export const mutatingAdmissionPolicyRow: RowConverter = (base) => ({ ...base });

registerRowConverter("admissionregistration.k8s.io/v1", "MutatingAdmissionPolicy", mutatingAdmissionPolicyRow);
