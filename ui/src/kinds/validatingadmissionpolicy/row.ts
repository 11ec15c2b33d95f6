import { registerRowConverter } from "../../watch";
import { ADMISSION_API, validatingPolicyRow } from "../admission/rows";

registerRowConverter(ADMISSION_API, "ValidatingAdmissionPolicy", validatingPolicyRow);
