import { registerRowConverter, type RowConverter } from "../../watch";

// Rows of MutatingAdmissionPolicyBindings: the base fields for now; the kind's own fields join here.
export const mutatingAdmissionPolicyBindingRow: RowConverter = (base) => ({ ...base });

registerRowConverter("admissionregistration.k8s.io/v1", "MutatingAdmissionPolicyBinding", mutatingAdmissionPolicyBindingRow);
