import { kindList } from "../../kindkit/kindList";
import { statusColumn, textColumn } from "../../kindkit/cells";
import { resourceQuotaStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "ResourceQuota",
  namespaced: true,
  columns: {
    status: statusColumn(resourceQuotaStatusColors),
    resources: textColumn("Resource Usage"),
  },
});
