import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
import { badgeColumn, selectorColumn } from "../admission/columns";
import { failurePolicyColors } from "../admission/rows";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "ValidatingAdmissionPolicy",
  namespaced: false,
  columns: {
    failurePolicy: badgeColumn("Failure Policy", failurePolicyColors),
    namespaceSelector: selectorColumn("Namespace Selector"),
    objectSelector: selectorColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    conditionsCount: numberColumn("Conditions"),
    validationsCount: numberColumn("Validations"),
    paramKind: textColumn("Param Kind"),
  },
});
