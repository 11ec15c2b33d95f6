import { kindList } from "../kindList";
import { numberColumn, textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "ValidatingAdmissionPolicy",
  namespaced: false,
  columns: {
    failurePolicy: textColumn("Failure Policy"),
    namespaceSelector: textColumn("Namespace Selector"),
    objectSelector: textColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    conditionsCount: numberColumn("Conditions"),
    validationsCount: numberColumn("Validations"),
    paramKind: textColumn("Param Kind"),
  },
});
