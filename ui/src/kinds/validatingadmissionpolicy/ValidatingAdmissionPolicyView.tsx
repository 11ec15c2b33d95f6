import "./row";
import { policyView } from "../admission/PolicyView";

export default policyView("ValidatingAdmissionPolicy");
