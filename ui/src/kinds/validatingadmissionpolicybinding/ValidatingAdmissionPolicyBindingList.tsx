import { kindList } from "../kindList";
import { numberColumn, textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "ValidatingAdmissionPolicyBinding",
  namespaced: false,
  columns: {
    policy: textColumn("Policy"),
    validationActions: textColumn("Validation Actions"),
    namespaceSelector: textColumn("Namespace Selector"),
    objectSelector: textColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    paramRef: textColumn("Param Ref"),
  },
});
