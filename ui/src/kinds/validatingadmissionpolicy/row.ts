import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of ValidatingAdmissionPolicies: the base fields for now; the kind's own fields join here.
export const validatingAdmissionPolicyRow: RowConverter = (base) => ({ ...base });

registerRowConverter("admissionregistration.k8s.io/v1", "ValidatingAdmissionPolicy", validatingAdmissionPolicyRow);
