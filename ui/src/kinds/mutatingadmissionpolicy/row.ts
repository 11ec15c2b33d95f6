import { registerRowConverter } from "../../watch";
import { ADMISSION_API, mutatingPolicyRow } from "../admission/rows";

registerRowConverter(ADMISSION_API, "MutatingAdmissionPolicy", mutatingPolicyRow);
