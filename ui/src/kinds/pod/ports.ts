import { list, obj, text } from "./status";

interface ServiceLink {
  namespace: string;
  name: string;
  port: number;
}

// A Service with no selector, or an empty one, selects nothing by labels:
// its endpoints are managed by hand and need not include this pod.
function selects(service: unknown, labels: Record<string, string>): boolean {
  const selector = obj(obj(obj(service).spec).selector);
  const pairs = Object.entries(selector);
  return pairs.length > 0 && pairs.every(([k, v]) => labels[k] === v);
}

// The Services of the pod's namespace that send traffic to this container port.
export function servicesReaching(services: unknown[], pod: unknown, port: { containerPort?: number; name?: string }): ServiceLink[] {
  const meta = obj(obj(pod).metadata);
  const namespace = text(meta.namespace);
  const labels = obj(meta.labels) as Record<string, string>;
  const out: ServiceLink[] = [];
  for (const service of services) {
    const sm = obj(obj(service).metadata);
    if (text(sm.namespace) !== namespace || !selects(service, labels)) continue;
    for (const sp of list(obj(obj(service).spec).ports)) {
      const target = sp.targetPort;
      const hit =
        target === undefined || target === null
          ? sp.port === port.containerPort
          : typeof target === "number"
            ? target === port.containerPort
            : /^\d+$/.test(target as string)
              ? Number(target) === port.containerPort
              : !!port.name && target === port.name;
      if (hit && typeof sp.port === "number") out.push({ namespace, name: text(sm.name), port: sp.port });
    }
  }
  return out;
}
