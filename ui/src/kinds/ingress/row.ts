import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Reference } from "../../detail/references";
import { list, obj, text, texts } from "../../kindkit/json";

export interface IngressPath {
  host: string;
  path: string;
  pathType: string;
  tlsSecret?: string;
  backendServiceName?: string;
  backendServicePort?: string;
  backendResource?: string;
}

// A TLS host covers a rule's host when they are equal, or when it is "*.{suffix}"
// and the rule's host is one label more than the suffix (as certificates match).
function tlsHostCovers(tlsHost: string, host: string): boolean {
  if (tlsHost === host) return true;
  if (!tlsHost.startsWith("*.")) return false;
  const suffix = tlsHost.slice(1);
  if (!host.endsWith(suffix)) return false;
  const label = host.slice(0, host.length - suffix.length);
  return label !== "" && !label.includes(".");
}

function tlsSecretFor(tls: unknown, host: string): string | undefined {
  if (host === "*") return undefined;
  const entry = list(tls).find((t) => texts(t.hosts).some((h) => tlsHostCovers(h, host)));
  return entry ? text(entry.secretName) : undefined;
}

export const schemeOf = (p: IngressPath) => (p.tlsSecret !== undefined ? "https" : "http");
export const pathUrlText = (p: IngressPath) => `${schemeOf(p)}://${p.host}${p.path}`;

export function ingressPaths(spec: Record<string, unknown>): IngressPath[] {
  const paths: IngressPath[] = [];
  for (const rule of list(spec.rules)) {
    const host = text(rule.host) || "*";
    const tlsSecret = tlsSecretFor(spec.tls, host);
    for (const p of list(obj(rule.http).paths)) {
      const backend = obj(p.backend);
      const service = obj(backend.service);
      const port = obj(service.port);
      const resource = obj(backend.resource);
      const entry: IngressPath = { host, path: text(p.path) || "/", pathType: text(p.pathType) };
      if (tlsSecret !== undefined) entry.tlsSecret = tlsSecret;
      if (text(service.name)) {
        entry.backendServiceName = text(service.name);
        entry.backendServicePort = text(port.number) || text(port.name);
      }
      if (text(resource.name)) entry.backendResource = `${text(resource.kind)}.${text(resource.name)}`;
      paths.push(entry);
    }
  }
  return paths;
}

const addresses = (status: unknown) =>
  list(obj(obj(status).loadBalancer).ingress)
    .map((i) => text(i.hostname) || text(i.ip))
    .filter((a) => a !== "");

export const ingressRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const paths = ingressPaths(spec);
  const lb = addresses(object.status);
  const services = [...new Set(paths.map((p) => p.backendServiceName).filter((n): n is string => !!n))];
  const references: Reference[] = services.map((name) => ({ kind: "Service", apiVersion: "v1", name, namespace: base.namespace, context: base.context }));
  return {
    ...base,
    rulesRaw: paths,
    rules: paths
      .map((p) => `${pathUrlText(p)} ${p.backendServiceName ?? ""}:${p.backendServicePort ?? ""}${p.backendResource ? ` ${p.backendResource}` : ""}`)
      .join(","),
    status: lb.length > 0 ? "Ready" : "Pending",
    class: text(spec.ingressClassName),
    ports: Array.isArray(spec.tls) ? "80, 443" : "80",
    loadBalancers: lb.length > 0 ? lb.join(", ") : "Pending",
    references,
  };
};

export const ingressStatusColors = statusColors({ Pending: "warning" }, "success");

registerRowConverter("networking.k8s.io/v1", "Ingress", ingressRow);
