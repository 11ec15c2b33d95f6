import { kindList } from "../kindList";
import { textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "discovery.k8s.io/v1",
  kind: "EndpointSlice",
  namespaced: true,
  columns: {
    ipAddresses: textColumn("IP Addresses", "8rem"),
    ports: textColumn("Ports", "10rem"),
  },
});
