import { registerRowConverter } from "../../watch";
import { ADMISSION_API, validatingBindingRow } from "../admission/rows";

registerRowConverter(ADMISSION_API, "ValidatingAdmissionPolicyBinding", validatingBindingRow);
