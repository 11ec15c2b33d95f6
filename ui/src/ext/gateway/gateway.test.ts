import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { gatewayClassRow, gatewayRow, routeNamesGateway, routeRow, routeStatus } from "./rows";
import { routeAddress } from "./links";
import { chooseVersion } from "./versions";
import { listenerLines } from "./listeners";
import { statusSegments } from "./statusBar";
import { ruleSections } from "./sections";
import { statusColors } from "../../components/statusColor";

type Convert = typeof gatewayRow;
const row = (convert: Convert, object: object) => convert(baseRow(object as WatchedObject), object as WatchedObject, undefined);
const meta = { name: "r", namespace: "apps" };
const accepted = [{ type: "Accepted", status: "True" }];

describe("route status", () => {
  const gw = { name: "gw" };
  const other = { name: "other", namespace: "infra", sectionName: "https" };
  it.each([
    ["no status", [gw], [], "Pending"],
    ["accepted", [gw], [{ parentRef: gw, conditions: accepted }], "Accepted"],
    [
      "the controller spells out the defaults",
      [gw],
      [{ parentRef: { group: "gateway.networking.k8s.io", kind: "Gateway", namespace: "apps", name: "gw" }, conditions: accepted }],
      "Accepted",
    ],
    ["one parent refuses", [gw, other], [{ parentRef: gw, conditions: accepted }, { parentRef: other, conditions: [{ type: "Accepted", status: "False" }] }], "Not Accepted"],
    ["unresolved backend", [gw], [{ parentRef: gw, conditions: [...accepted, { type: "ResolvedRefs", status: "False" }] }], "Backend Not Found"],
    ["accepted and unknown", [gw], [{ parentRef: gw, conditions: [...accepted, { type: "Accepted", status: "Unknown" }] }], "Pending"],
    ["another section's entry does not belong", [gw], [{ parentRef: { ...gw, sectionName: "http" }, conditions: accepted }], "Pending"],
    ["a namesake in another namespace does not belong", [gw], [{ parentRef: { ...gw, namespace: "infra" }, conditions: accepted }], "Pending"],
    ["another controller's refusal of a parent not named", [gw], [{ parentRef: gw, conditions: accepted }, { parentRef: other, conditions: [{ type: "Accepted", status: "False" }] }], "Accepted"],
  ])("%s", (_, parentRefs, parents, expected) => {
    expect(routeStatus({ metadata: meta, spec: { parentRefs }, status: { parents } })).toBe(expected);
  });
});

describe("routes naming a gateway", () => {
  it.each([
    [{ name: "gw" }, true],
    [{ name: "gw", namespace: "apps", kind: "Gateway", group: "gateway.networking.k8s.io" }, true],
    [{ name: "gw", namespace: "other" }, false],
    [{ name: "gw", kind: "Service", group: "" }, false],
    [{ name: "gw2" }, false],
  ])("%j", (ref, expected) => {
    expect(routeNamesGateway({ metadata: meta, spec: { parentRefs: [ref] } }, { namespace: "apps", name: "gw" })).toBe(expected);
  });
});

describe("rule lines", () => {
  it("HTTPRoute: one line per match and backend, defaults for bare rules", () => {
    const r = row(routeRow("HTTPRoute"), {
      metadata: meta,
      spec: {
        hostnames: ["a.example.com"],
        parentRefs: [{ name: "gw" }, { name: "edge", namespace: "infra" }],
        rules: [
          {
            matches: [{ path: { type: "Exact", value: "/api" } }, { path: { value: "/v2" } }],
            backendRefs: [{ name: "api", port: 80 }, { name: "api-canary", port: 80, weight: 10 }],
          },
          {},
          { backendRefs: [{ kind: "Bucket", group: "storage.example.com", namespace: "static", name: "files" }, { name: "api", port: 80 }] },
        ],
      },
    });
    expect(r.rules).toBe(
      "/api api:80,/api api-canary:80 weight:10,/v2 api:80,/v2 api-canary:80 weight:10,/ no-backends,/ Bucket/static/files,/ api:80",
    );
    expect(r).toMatchObject({ parentRefs: "gw, infra/edge", rulesCount: 3, hostnames: "a.example.com" });
    expect(r.references).toEqual([
      { kind: "Service", apiVersion: "v1", name: "api", namespace: "apps", context: "" },
      { kind: "Service", apiVersion: "v1", name: "api-canary", namespace: "apps", context: "" },
      { kind: "Bucket", apiVersion: "", name: "files", namespace: "static", context: "" },
    ]);
  });

  it("GRPCRoute: methods with their match types", () => {
    const r = row(routeRow("GRPCRoute"), {
      metadata: meta,
      spec: { rules: [{ matches: [{ method: { service: "echo.Echo", method: "Ping" } }, { method: { type: "RegularExpression", service: "echo.*" } }, {}], backendRefs: [{ name: "echo", port: 9000 }] }] },
    });
    expect(r.rules).toBe("/echo.Echo/Ping Exact echo:9000,/echo.*/* RegularExpression echo:9000,* echo:9000");
    expect(r.hostnames).toBe("*");
  });

  it("TCPRoute and TLSRoute: one line per backend, an empty rule as no-backends", () => {
    const spec = { rules: [{ backendRefs: [{ name: "db", port: 5432 }, { name: "db-ro", port: 5432, weight: 1 }] }, { backendRefs: [{ port: 1 }] }] };
    const tcp = row(routeRow("TCPRoute"), { metadata: meta, spec });
    expect(tcp.rules).toBe("db:5432,db-ro:5432 weight:1,:1");
    expect(tcp.hostnames).toBeUndefined();
    expect(row(routeRow("TLSRoute"), { metadata: meta, spec: { rules: [{}] } }).rules).toBe("no-backends");
    // A backend without a name refers to nothing.
    expect((tcp.references as unknown[]).length).toBe(2);
  });
});

describe("gateway and class rows", () => {
  it.each([
    [[{ type: "Programmed", status: "True" }], "Active"],
    [[{ type: "Programmed", status: "True" }, { type: "Programmed", status: "Unknown" }], "Pending"],
    [[{ type: "Accepted", status: "True" }], "Pending"],
  ])("gateway %j", (conditions, status) => {
    expect(row(gatewayRow, { metadata: meta, spec: {}, status: { conditions } }).status).toBe(status);
  });

  it("reads listeners, addresses and the class", () => {
    const r = row(gatewayRow, {
      metadata: meta,
      spec: { gatewayClassName: "edge", listeners: [{ protocol: "HTTP", port: 80 }, { protocol: "HTTPS", port: 443 }] },
      status: { addresses: [{ value: "10.0.0.1" }, { type: "Hostname", value: "lb.example.com" }] },
    });
    expect(r).toMatchObject({ gatewayClassName: "edge", listeners: "HTTP:80, HTTPS:443", addresses: "10.0.0.1, lb.example.com" });
    expect(row(gatewayRow, { metadata: meta, spec: {} }).addresses).toBe("Pending");
  });

  it.each([
    [[{ type: "Accepted", status: "True" }], "Accepted"],
    [[{ type: "Accepted", status: "False" }], "Pending"],
    [[], "Pending"],
  ])("class %j", (conditions, status) => {
    expect(row(gatewayClassRow, { metadata: { name: "c" }, spec: { controllerName: "example.com/gw" }, status: { conditions } })).toMatchObject({
      status,
      controllerName: "example.com/gw",
      description: "",
    });
  });
});

describe("route addresses", () => {
  it.each([
    ["a.example.com", "/api", "PathPrefix", "https://a.example.com/api"],
    ["a.example.com", "/a b", "Exact", "https://a.example.com/a%20b"],
    ["a.example.com", "/v[0-9]+", "RegularExpression", undefined],
    ["*.example.com", "/", "PathPrefix", undefined],
    ["x@evil.test", "/", "PathPrefix", undefined],
  ])("%s%s (%s)", (host, path, type, href) => {
    expect(routeAddress(host, path, type)).toEqual({ text: `https://${host}${path}`, href });
  });
});

describe("served version", () => {
  it.each([
    [[], "v1"],
    [["v1alpha2", "v1"], "v1"],
    [["v1alpha2"], "v1alpha2"],
    [["v1alpha2", "v1alpha3", "v1beta1"], "v1beta1"],
  ])("%j", (served, expected) => {
    expect(chooseVersion(served)).toBe(expected);
  });
});

describe("listeners", () => {
  it("reads each listener with the defaults and its attached routes", () => {
    const lines = listenerLines({
      spec: {
        listeners: [
          { name: "http", protocol: "HTTP", port: 80 },
          { name: "https", protocol: "HTTPS", port: 443, hostname: "*.example.com", tls: { mode: "Terminate" }, allowedRoutes: { kinds: [{ kind: "HTTPRoute" }, { kind: "GRPCRoute" }], namespaces: { from: "All" } } },
          { name: "tls", protocol: "TLS", port: 8443, allowedRoutes: { namespaces: { from: "Selector", selector: { matchLabels: { team: "web", env: "prod" } } } } },
          { name: "tcp", protocol: "TCP", port: 5432, allowedRoutes: { namespaces: { from: "Selector", selector: { matchExpressions: [] } } } },
        ],
      },
      status: { listeners: [{ name: "https", attachedRoutes: 2 }, { name: "http", attachedRoutes: 0 }] },
    });
    expect(lines.map((l) => [l.name, l.hostname, l.tlsMode, l.allowedKinds, l.allowedNamespaces, l.attachedRoutes])).toEqual([
      ["http", "*", "—", "All", "Same", "0"],
      ["https", "*.example.com", "Terminate", "HTTPRoute, GRPCRoute", "All", "2"],
      ["tls", "*", "—", "All", "Selector", "—"],
      ["tcp", "*", "—", "All", "Selector", "—"],
    ]);
    expect(lines.map((l) => l.namespacesTooltip)).toEqual([
      "Only routes from this Gateway's own namespace may attach to this listener.",
      "Routes from any namespace may attach to this listener.",
      "Only routes from namespaces matching:\n• team: web\n• env: prod",
      "Only routes from namespaces matching the configured selector.",
    ]);
  });
});

describe("status bar", () => {
  it("leaves out muted statuses and joins statuses of one colour in colour order", () => {
    const colors = statusColors({ Accepted: "success", "Not Accepted": "error", "Backend Not Found": "error", Gone: "muted" }, "warning");
    const bar = statusSegments(["Not Accepted", "Pending", "Accepted", "Backend Not Found", "Gone", "Accepted"], colors);
    expect(bar.segments).toEqual([
      { color: "success", count: 2 },
      { color: "warning", count: 1 },
      { color: "error", count: 2 },
    ]);
    expect(bar.counts.map((c) => `${c.count} ${c.status}`)).toEqual(["1 Not Accepted", "1 Pending", "2 Accepted", "1 Backend Not Found"]);
  });
});

describe("rule sections", () => {
  it("HTTPRoute: one section per path and type in order of first appearance, a block per match", () => {
    const sections = ruleSections("HTTPRoute", {
      rules: [
        { matches: [{ path: { value: "/api" }, headers: [{ name: "x-env", value: "canary" }, { name: "x-id", value: "^a", type: "RegularExpression" }] }], backendRefs: [{ name: "a" }, { name: "b" }] },
        { backendRefs: [{ name: "root" }] },
        { matches: [{ path: { value: "/api" }, queryParams: [{ name: "v", value: "2" }] }, { path: { type: "Exact", value: "/api" } }] },
      ],
    });
    expect(sections.map((s) => [s.key, s.blocks.length])).toEqual([
      ["PathPrefix:/api", 2],
      ["PathPrefix:/", 1],
      ["Exact:/api", 1],
    ]);
    expect(sections[0].blocks).toEqual([
      { headers: ["x-env: canary", "x-id: ^a (RegularExpression)"], queryParams: [], backends: [{ name: "a" }, { name: "b" }] },
      { headers: [], queryParams: ["v: 2"], backends: [] },
    ]);
  });

  it("GRPCRoute by method and match type; TCPRoute rule by rule", () => {
    const grpc = ruleSections("GRPCRoute", { rules: [{ matches: [{ method: { service: "s", method: "M" } }, {}], backendRefs: [{ name: "g" }] }] });
    expect(grpc.map((s) => s.key)).toEqual(["/s/M:Exact", "*:"]);
    const tcp = ruleSections("TCPRoute", { rules: [{ backendRefs: [{ name: "db" }] }, {}] });
    expect(tcp.map((s) => [s.rule, s.blocks[0].backends.map((b) => b.name)])).toEqual([
      [1, ["db"]],
      [2, []],
    ]);
  });
});
