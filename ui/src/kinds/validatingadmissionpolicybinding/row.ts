import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of ValidatingAdmissionPolicyBindings: the base fields for now; the kind's own fields join here.
export const validatingAdmissionPolicyBindingRow: RowConverter = (base) => ({ ...base });

registerRowConverter("admissionregistration.k8s.io/v1", "ValidatingAdmissionPolicyBinding", validatingAdmissionPolicyBindingRow);
