import { kindList } from "../kindList";
import { statusColumn, textColumn } from "../cells";
import { ingressStatusColors } from "./row";

export default kindList({
  apiVersion: "networking.k8s.io/v1",
  kind: "Ingress",
  namespaced: true,
  columns: {
    status: statusColumn(ingressStatusColors, "7rem"),
    rules: textColumn("Rules", "18rem"),
    class: textColumn("Class"),
    loadBalancers: textColumn("Load Balancers"),
    ports: textColumn("Ports"),
  },
});
