import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of Ingresses: the base fields for now; the kind's own fields join here.
export const ingressRow: RowConverter = (base) => ({ ...base });

export const ingressStatusColors = statusColors({ Pending: "warning" }, "success");

registerRowConverter("networking.k8s.io/v1", "Ingress", ingressRow);
