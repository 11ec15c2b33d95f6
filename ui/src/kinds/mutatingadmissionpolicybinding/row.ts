import { registerRowConverter } from "../../watch";
import { ADMISSION_API, mutatingBindingRow } from "../admission/rows";

registerRowConverter(ADMISSION_API, "MutatingAdmissionPolicyBinding", mutatingBindingRow);
