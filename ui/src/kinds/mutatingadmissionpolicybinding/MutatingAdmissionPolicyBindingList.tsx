import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
import { policyLinkColumn, selectorColumn } from "../admission/columns";
import "./row";

export default kindList({
  apiVersion: "admissionregistration.k8s.io/v1",
  kind: "MutatingAdmissionPolicyBinding",
  namespaced: false,
  columns: {
    policy: policyLinkColumn("MutatingAdmissionPolicy"),
    namespaceSelector: selectorColumn("Namespace Selector"),
    objectSelector: selectorColumn("Object Selector"),
    constraintsCount: numberColumn("Constraints"),
    paramRef: textColumn("Param Ref"),
  },
});
