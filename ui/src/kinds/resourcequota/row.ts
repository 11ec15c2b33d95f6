import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { obj } from "../../kindkit/json";
import { quotaStatus, quotaUsage } from "./usage";

export const resourceQuotaRow: RowConverter = (base, object) => {
  const usage = quotaUsage(obj(object.status));
  return { ...base, usage, status: quotaStatus(usage), resources: Object.keys(obj(obj(object.spec).hard)).join(" ") };
};

export const resourceQuotaStatusColors = statusColors({ Exhausted: "error", Warning: "warning" }, "success");

registerRowConverter("v1", "ResourceQuota", resourceQuotaRow);
