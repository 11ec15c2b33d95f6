import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
import { badgeColumn, selectorColumn } from "../admission/columns";
import { failurePolicyColors } from "../admission/rows";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "MutatingAdmissionPolicy",
  namespaced: false,
  columns: {
    failurePolicy: badgeColumn("Failure Policy", failurePolicyColors),
    reinvocationPolicy: textColumn("Reinvocation Policy"),
    namespaceSelector: selectorColumn("Namespace Selector"),
    objectSelector: selectorColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    conditionsCount: numberColumn("Conditions"),
    mutationsCount: numberColumn("Mutations"),
    paramKind: textColumn("Param Kind"),
  },
});
