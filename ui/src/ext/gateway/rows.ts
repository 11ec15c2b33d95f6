import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Reference } from "../../detail/references";
import { list, obj, text, texts, type Json } from "../../kindkit/json";

export const GATEWAY_GROUP = "gateway.networking.k8s.io";
export const GATEWAY_VERSION = `${GATEWAY_GROUP}/v1`;
const ROUTE_KINDS = ["HTTPRoute", "GRPCRoute", "TLSRoute", "TCPRoute"] as const;
export type RouteKind = (typeof ROUTE_KINDS)[number];

const conditionsOf = (object: Json): Json[] => list(obj(object.status).conditions);

// Some condition of the type is "True" and none of them is "Unknown".
function holds(conditions: Json[], type: string): boolean {
  const of = conditions.filter((c) => c.type === type).map((c) => text(c.status));
  return of.includes("True") && !of.includes("Unknown");
}

export const gatewayClassStatus = (object: Json): string => (holds(conditionsOf(object), "Accepted") ? "Accepted" : "Pending");
const gatewayStatus = (object: Json): string => (holds(conditionsOf(object), "Programmed") ? "Active" : "Pending");

export const gatewayClassStatusColors = statusColors({ Accepted: "success" }, "warning");
export const gatewayStatusColors = statusColors({ Active: "success" }, "warning");
export const routeStatusColors = statusColors({ Accepted: "success", "Not Accepted": "error", "Backend Not Found": "error" }, "warning");

// A parent reference with the defaults the API gives its absent fields, so that
// one spelled out by a controller equals the route's shorter one.
export interface ParentKey {
  group: string;
  kind: string;
  namespace: string;
  name: string;
  port: string;
  sectionName: string;
}

function parentKey(ref: Json, routeNamespace: string): ParentKey {
  return {
    group: typeof ref.group === "string" ? ref.group : GATEWAY_GROUP,
    kind: text(ref.kind) || "Gateway",
    namespace: text(ref.namespace) || routeNamespace,
    name: text(ref.name),
    port: text(ref.port),
    sectionName: text(ref.sectionName),
  };
}

const sameParent = (a: ParentKey, b: ParentKey) =>
  a.group === b.group && a.kind === b.kind && a.namespace === b.namespace && a.name === b.name && a.port === b.port && a.sectionName === b.sectionName;

const routeNamespaceOf = (object: Json): string => text(obj(object.metadata).namespace);

// The parent status entry that belongs to a parent reference of the route.
export function parentStatusOf(object: Json, ref: Json): Json | undefined {
  const ns = routeNamespaceOf(object);
  const key = parentKey(ref, ns);
  return list(obj(object.status).parents).find((p) => sameParent(parentKey(obj(p.parentRef), ns), key));
}

export function routeStatus(object: Json): string {
  const refs = list(obj(object.spec).parentRefs);
  const conditions = refs.flatMap((ref) => list(parentStatusOf(object, ref)?.conditions));
  const accepted = conditions.filter((c) => c.type === "Accepted").map((c) => text(c.status));
  if (accepted.includes("False")) return "Not Accepted";
  if (accepted.includes("True") && !accepted.includes("Unknown")) {
    return conditions.some((c) => c.type === "ResolvedRefs" && text(c.status) === "False") ? "Backend Not Found" : "Accepted";
  }
  return "Pending";
}

const parentKeysOf = (object: Json): ParentKey[] => list(obj(object.spec).parentRefs).map((ref) => parentKey(ref, routeNamespaceOf(object)));

// Whether a route's parents (kept on its row with their defaults) name the
// gateway by group, kind, namespace and name.
export const namesGateway = (parents: ParentKey[], gateway: { namespace: string; name: string }): boolean =>
  parents.some((k) => k.group === GATEWAY_GROUP && k.kind === "Gateway" && k.namespace === gateway.namespace && k.name === gateway.name);

export const routeNamesGateway = (object: Json, gateway: { namespace: string; name: string }): boolean => namesGateway(parentKeysOf(object), gateway);

const parentRefText = (ref: Json): string => (text(ref.namespace) ? `${text(ref.namespace)}/${text(ref.name)}` : text(ref.name));

export interface Backend {
  group?: string;
  kind?: string;
  namespace?: string;
  name: string;
  port?: string;
  weight?: number;
}

function backendOf(ref: Json): Backend {
  const b: Backend = { name: text(ref.name) };
  if (typeof ref.group === "string") b.group = ref.group;
  if (text(ref.kind)) b.kind = text(ref.kind);
  if (text(ref.namespace)) b.namespace = text(ref.namespace);
  if (text(ref.port)) b.port = text(ref.port);
  if (typeof ref.weight === "number") b.weight = ref.weight;
  return b;
}

export const isServiceBackend = (b: Backend): boolean => (b.kind === undefined || b.kind === "Service") && (b.group === undefined || b.group === "" || b.group === "core");

export interface RuleLine {
  rule: number;
  match: number;
  path?: string;
  pathType?: string;
  method?: string;
  matchType?: string;
  headers?: Json[];
  queryParams?: Json[];
  backend?: Backend;
}

const backendsOf = (rule: Json): (Backend | undefined)[] => {
  const refs = list(rule.backendRefs).map(backendOf);
  return refs.length > 0 ? refs : [undefined];
};

const matchesOf = (rule: Json): Json[] => {
  const matches = list(rule.matches);
  return matches.length > 0 ? matches : [{}];
};

function grpcMethod(match: Json): { method: string; matchType: string } {
  if (match.method === undefined || match.method === null) return { method: "*", matchType: "" };
  const m = obj(match.method);
  return { method: `/${text(m.service) || "*"}/${text(m.method) || "*"}`, matchType: text(m.type) || "Exact" };
}

export function ruleLines(kind: string, spec: Json): RuleLine[] {
  const lines: RuleLine[] = [];
  list(spec.rules).forEach((rule, r) => {
    if (kind === "HTTPRoute" || kind === "GRPCRoute") {
      matchesOf(rule).forEach((match, m) => {
        const where: RuleLine =
          kind === "HTTPRoute"
            ? { rule: r, match: m, path: text(obj(match.path).value) || "/", pathType: text(obj(match.path).type) || "PathPrefix" }
            : { rule: r, match: m, ...grpcMethod(match) };
        where.headers = list(match.headers);
        if (kind === "HTTPRoute") where.queryParams = list(match.queryParams);
        for (const backend of backendsOf(rule)) lines.push(backend ? { ...where, backend } : where);
      });
    } else {
      for (const backend of backendsOf(rule)) lines.push(backend ? { rule: r, match: 0, backend } : { rule: r, match: 0 });
    }
  });
  return lines;
}

function backendText(b: Backend | undefined): string {
  if (!b) return "no-backends";
  return `${b.kind ? `${b.kind}/` : ""}${b.namespace ? `${b.namespace}/` : ""}${b.name}${b.port ? `:${b.port}` : ""}${b.weight !== undefined ? ` weight:${b.weight}` : ""}`;
}

// The filterable text of a route's rules.
function rulesText(kind: string, lines: RuleLine[]): string {
  return lines
    .map((l) => {
      const backend = backendText(l.backend);
      if (kind === "HTTPRoute") return `${l.path} ${backend}`;
      if (kind === "GRPCRoute") return l.matchType ? `${l.method} ${l.matchType} ${backend}` : `${l.method} ${backend}`;
      return backend;
    })
    .join(",");
}

// The distinct named backends, as the objects the route refers to.
function backendReferences(spec: Json, context: string, namespace: string): Reference[] {
  const found = new Map<string, Reference>();
  for (const rule of list(spec.rules)) {
    for (const b of list(rule.backendRefs).map(backendOf)) {
      if (!b.name) continue;
      const kind = b.kind ?? "Service";
      const ref: Reference = { kind, name: b.name, namespace: b.namespace ?? namespace, apiVersion: kind === "Service" ? "v1" : "", context };
      found.set(`${kind}\u0000${ref.namespace}\u0000${b.name}`, ref);
    }
  }
  return [...found.values()];
}

export const hostnamesOf = (spec: Json): string[] => texts(spec.hostnames);

export const routeRow =
  (kind: RouteKind): RowConverter =>
  (base, object) => {
    const spec = obj(object.spec);
    const lines = ruleLines(kind, spec);
    const row: Record<string, unknown> = {
      ...base,
      status: routeStatus(object),
      parentRefs: list(spec.parentRefs).map(parentRefText).join(", "),
      parents: parentKeysOf(object),
      rulesCount: list(spec.rules).length,
      references: backendReferences(spec, base.context, base.namespace),
      rules: rulesText(kind, lines),
      ruleLines: lines,
    };
    if (kind !== "TCPRoute") {
      row.hostnameList = hostnamesOf(spec);
      row.hostnames = hostnamesOf(spec).join(", ") || "*";
    }
    return row as ReturnType<RowConverter>;
  };

export const gatewayClassRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  return { ...base, status: gatewayClassStatus(object), controllerName: text(spec.controllerName), description: text(spec.description) };
};

export const gatewayAddresses = (object: Json): string[] => list(obj(object.status).addresses).map((a) => text(a.value)).filter((v) => v !== "");

export const gatewayRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const className = text(spec.gatewayClassName);
  const addresses = gatewayAddresses(object);
  return {
    ...base,
    status: gatewayStatus(object),
    gatewayClassName: className,
    listeners: list(spec.listeners).map((l) => `${text(l.protocol)}:${text(l.port)}`).join(", "),
    addresses: addresses.join(", ") || "Pending",
    addressList: addresses,
    references: className ? [{ kind: "GatewayClass", apiVersion: GATEWAY_VERSION, name: className, namespace: "", context: base.context }] : [],
  };
};

// TCPRoute and TLSRoute are also served at the experimental channel's versions.
const ROUTE_VERSIONS: Record<RouteKind, string[]> = {
  HTTPRoute: ["v1"],
  GRPCRoute: ["v1"],
  TLSRoute: ["v1", "v1alpha3", "v1alpha2"],
  TCPRoute: ["v1", "v1alpha2"],
};

export function registerGatewayRows(): void {
  registerRowConverter(GATEWAY_VERSION, "GatewayClass", gatewayClassRow);
  registerRowConverter(GATEWAY_VERSION, "Gateway", gatewayRow);
  for (const kind of ROUTE_KINDS) {
    for (const version of ROUTE_VERSIONS[kind]) registerRowConverter(`${GATEWAY_GROUP}/${version}`, kind, routeRow(kind));
  }
}
