import { kindList } from "../kindList";
import { statusColumn } from "../cells";
import { namespaceStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "Namespace",
  namespaced: false,
  columns: {
    status: statusColumn(namespaceStatusColors, "7rem"),
  },
});
