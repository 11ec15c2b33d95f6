import { kindList } from "../kindList";
import { numberColumn, textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "MutatingAdmissionPolicy",
  namespaced: false,
  columns: {
    failurePolicy: textColumn("Failure Policy"),
    reinvocationPolicy: textColumn("Reinvocation Policy"),
    namespaceSelector: textColumn("Namespace Selector"),
    objectSelector: textColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    conditionsCount: numberColumn("Conditions"),
    mutationsCount: numberColumn("Mutations"),
    paramKind: textColumn("Param Kind"),
  },
});
