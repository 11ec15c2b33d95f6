import { kindList } from "../../kindkit/kindList";
import { statusColumn } from "../../kindkit/cells";
import { namespaceStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "Namespace",
  namespaced: false,
  columns: {
    status: statusColumn(namespaceStatusColors, "7rem"),
  },
});
