import "./row";
import { bindingView } from "../admission/BindingView";

export default bindingView("ValidatingAdmissionPolicyBinding");
