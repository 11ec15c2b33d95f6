import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { labelPairs, list, obj, text, texts } from "../../kindkit/json";

export interface ServicePort {
  name?: string;
  port?: number;
  targetPort?: number | string;
  nodePort?: number;
  protocol?: string;
}

const loadBalancerAddresses = (status: unknown): string[] =>
  list(obj(obj(status).loadBalancer).ingress)
    .map((i) => text(i.ip) || text(i.hostname))
    .filter((a) => a !== "");

export function serviceExternalIP(spec: Record<string, unknown>, status: unknown): string | undefined {
  const external = texts(spec.externalIPs);
  switch (text(spec.type) || "ClusterIP") {
    case "ClusterIP":
    case "NodePort":
      return external.length > 0 ? external.join(", ") : undefined;
    case "LoadBalancer": {
      const all = [...loadBalancerAddresses(status), ...external];
      return all.length > 0 ? all.join(", ") : "Pending";
    }
    case "ExternalName":
      return text(spec.externalName);
    default:
      return "Unknown";
  }
}

const portText = (p: ServicePort) => (p.nodePort ? `${p.port}:${p.nodePort}/${p.protocol ?? "TCP"}` : `${p.port}/${p.protocol ?? "TCP"}`);

export const serviceRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const type = text(spec.type) || "ClusterIP";
  const ports = list(spec.ports) as ServicePort[];
  const selector = obj(spec.selector);
  const pending = type === "LoadBalancer" && loadBalancerAddresses(object.status).length === 0;
  return {
    ...base,
    status: pending ? "Pending" : "Active",
    type,
    clusterIP: texts(spec.clusterIPs)[0] ?? text(spec.clusterIP),
    externalIP: serviceExternalIP(spec, object.status),
    ports: ports.map(portText).join(", "),
    portsRaw: ports,
    appSelector: labelPairs(selector).join(", "),
    appSelectorRaw: selector,
  };
};

export const serviceStatusColors = statusColors({ Active: "success", Pending: "warning" }, "error");

registerRowConverter("v1", "Service", serviceRow);
