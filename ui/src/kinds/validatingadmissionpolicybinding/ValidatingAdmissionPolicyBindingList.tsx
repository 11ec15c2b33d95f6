import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
import { badgeColumn, policyLinkColumn, selectorColumn } from "../admission/columns";
import { validationActionColors } from "../admission/rows";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "ValidatingAdmissionPolicyBinding",
  namespaced: false,
  columns: {
    policy: policyLinkColumn("ValidatingAdmissionPolicy"),
    validationActions: badgeColumn("Validation Actions", validationActionColors, "validationActionsList"),
    namespaceSelector: selectorColumn("Namespace Selector"),
    objectSelector: selectorColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    paramRef: textColumn("Param Ref"),
  },
});
