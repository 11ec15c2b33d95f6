import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
import "./row";

export default kindList({
  apiVersion: "networking.k8s.io/v1",
  kind: "NetworkPolicy",
  namespaced: true,
  columns: {
    podSelector: textColumn("Pod Selector"),
    types: textColumn("Types"),
    ingressRulesCount: numberColumn("Ingress Rules"),
    egressRulesCount: numberColumn("Egress Rules"),
  },
});
