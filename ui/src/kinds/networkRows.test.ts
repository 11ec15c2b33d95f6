import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../watch";
import { serviceRow } from "./service/row";
import { ingressRow } from "./ingress/row";
import { endpointSliceRow } from "./endpointslice/row";
import { networkPolicyRow } from "./networkpolicy/row";
import { explain } from "./networkpolicy/explain";
import { safeExternalUrl } from "../components/safeExternalUrl";

type Convert = typeof serviceRow;
const row = (convert: Convert, object: object) => convert(baseRow(object as WatchedObject), object as WatchedObject, undefined);
const meta = { name: "x", namespace: "ns" };

describe("Service rows", () => {
  it.each([
    ["LoadBalancer without address", { type: "LoadBalancer", ports: [{ port: 80, protocol: "TCP" }] }, {}, { status: "Pending", externalIP: "Pending", ports: "80/TCP" }],
    [
      "LoadBalancer with addresses and external IPs",
      { type: "LoadBalancer", externalIPs: ["9.9.9.9"] },
      { loadBalancer: { ingress: [{ ip: "1.2.3.4" }, { hostname: "lb.example.com" }] } },
      { status: "Active", externalIP: "1.2.3.4, lb.example.com, 9.9.9.9" },
    ],
    ["NodePort", { type: "NodePort", ports: [{ port: 80, nodePort: 30080, protocol: "TCP" }, { port: 53, protocol: "UDP" }] }, {}, { status: "Active", externalIP: undefined, ports: "80:30080/TCP, 53/UDP" }],
    ["ClusterIP with external IPs", { clusterIPs: ["10.0.0.1", "fd00::1"], externalIPs: ["5.5.5.5", "6.6.6.6"] }, {}, { type: "ClusterIP", clusterIP: "10.0.0.1", externalIP: "5.5.5.5, 6.6.6.6" }],
    ["ExternalName", { type: "ExternalName", externalName: "db.example.com" }, {}, { externalIP: "db.example.com" }],
    ["unknown type", { type: "Strange" }, {}, { externalIP: "Unknown" }],
    ["selector", { selector: { app: "web", tier: "fe" } }, {}, { appSelector: "app=web, tier=fe" }],
  ])("%s", (_, spec, status, expected) => {
    expect(row(serviceRow, { metadata: meta, spec, status })).toMatchObject(expected);
  });
});

describe("Ingress rows", () => {
  const spec = {
    ingressClassName: "nginx",
    tls: [{ hosts: ["*.example.com"], secretName: "wild-tls" }],
    rules: [
      { host: "app.example.com", http: { paths: [{ path: "/api", pathType: "Prefix", backend: { service: { name: "web", port: { number: 80 } } } }] } },
      { host: "example.com", http: { paths: [{ backend: { service: { name: "web", port: { name: "http" } } } }] } },
      { host: "a.b.example.com", http: { paths: [{ backend: { resource: { kind: "Bucket", name: "static" } } }] } },
      { http: { paths: [{ path: "/", backend: { service: { name: "other", port: { number: 8080 } } } }] } },
    ],
  };
  const r = row(ingressRow, { metadata: meta, spec });

  it("reads each path with its scheme, backend and TLS secret", () => {
    expect(r.rulesRaw).toEqual([
      { host: "app.example.com", path: "/api", pathType: "Prefix", tlsSecret: "wild-tls", backendServiceName: "web", backendServicePort: "80" },
      { host: "example.com", path: "/", pathType: "", backendServiceName: "web", backendServicePort: "http" },
      { host: "a.b.example.com", path: "/", pathType: "", backendResource: "Bucket.static" },
      { host: "*", path: "/", pathType: "", backendServiceName: "other", backendServicePort: "8080" },
    ]);
    expect(r.rules).toBe("https://app.example.com/api web:80,http://example.com/ web:http,http://a.b.example.com/ : Bucket.static,http://*/ other:8080");
    expect(r).toMatchObject({ status: "Pending", class: "nginx", ports: "80, 443", loadBalancers: "Pending" });
    expect((r.references as { name: string }[]).map((x) => x.name)).toEqual(["web", "other"]);
  });

  it("is ready with load balancer addresses", () => {
    const ready = row(ingressRow, { metadata: meta, spec: {}, status: { loadBalancer: { ingress: [{ hostname: "h" }, { ip: "1.1.1.1" }] } } });
    expect(ready).toMatchObject({ status: "Ready", loadBalancers: "h, 1.1.1.1", ports: "80" });
  });
});

describe("safeExternalUrl", () => {
  it.each([
    ["https", "app.example.com", "/api", "https://app.example.com/api"],
    ["http", "example.com", "/", "http://example.com/"],
    ["http", "*", "/", undefined],
    ["http", "*.example.com", "/", undefined],
    ["http", "x@evil.test", "/", undefined],
    ["http", "evil.test:x@good", "/", undefined],
    ["javascript", "alert(1)", "/", undefined],
    ["http", "a b", "/", undefined],
    ["http", "Host.Example.com", "/", "http://host.example.com/"],
  ])("%s://%s%s", (scheme, host, path, expected) => {
    expect(safeExternalUrl(scheme, host, path)).toBe(expected);
  });
});

describe("EndpointSlice rows", () => {
  it("lists every address and named or unnamed ports", () => {
    const r = row(endpointSliceRow, {
      metadata: meta,
      endpoints: [{ addresses: ["10.0.0.1", "10.0.0.2"] }, { addresses: ["10.0.0.3"] }, {}],
      ports: [{ name: "http", port: 80, protocol: "TCP" }, { port: 53, protocol: "UDP" }],
    });
    expect(r).toMatchObject({ ipAddresses: "10.0.0.1, 10.0.0.2, 10.0.0.3", ports: "80/TCP (http), 53/UDP" });
  });
});

describe("NetworkPolicy rows and explanation", () => {
  it.each([
    ["no types, no egress", { ingress: [{}] }, "Ingress", 1, 0],
    ["no types, egress rules", { egress: [{}] }, "Ingress, Egress", 0, 1],
    ["explicit egress only", { policyTypes: ["Egress"] }, "Egress", 0, 0],
  ])("%s", (_, spec, types, ingress, egress) => {
    expect(row(networkPolicyRow, { metadata: meta, spec: { podSelector: {}, ...spec } })).toMatchObject({
      types,
      podSelector: "{}",
      ingressRulesCount: ingress,
      egressRulesCount: egress,
    });
  });

  it("says an egress-only policy leaves ingress alone and isolates egress", () => {
    const spec = { policyTypes: ["Egress"] };
    expect(explain(spec, "ns", "ingress")).toEqual({ state: "unaffected", text: "Not affecting ingress traffic." });
    expect(explain(spec, "ns", "egress")).toEqual({
      state: "isolated",
      text: "Selected pods are isolated for egress connectivity.",
      note: "NOTE: Other network policies may allow egress traffic.",
    });
  });

  it("reads the peers and ports of each rule in the direction's words", () => {
    const spec = {
      policyTypes: ["Ingress", "Egress"],
      ingress: [
        {
          from: [
            { ipBlock: { cidr: "10.0.0.0/8", except: ["10.1.0.0/16", "10.2.0.0/16"] } },
            { namespaceSelector: { matchLabels: { team: "a" } }, podSelector: { matchLabels: { app: "db" } } },
            { namespaceSelector: {} },
            { podSelector: { matchExpressions: [{ key: "tier", operator: "In", values: ["fe", "be"] }] } },
            { podSelector: {} },
          ],
          ports: [{ port: 443, protocol: "TCP" }, { port: 8000, endPort: 8080, protocol: "TCP" }, { port: "dns" }],
        },
      ],
      egress: [{ ports: [] }],
    };
    expect(explain(spec, "shop", "ingress")).toMatchObject({
      state: "rules",
      text: "Ingress traffic for matching pods is allowed from:",
      rules: [
        {
          peers: [
            ["CIDR 10.0.0.0/8 (except: 10.1.0.0/16, 10.2.0.0/16)"],
            ["Pods matching app=db", "In namespace matching team=a"],
            ["Any pod in namespaces matching All Namespaces"],
            ["Any pod in the shop namespace matching tier in [fe,be]"],
            ["Any pod in the shop namespace matching All Pods"],
          ],
          ports: ["443/TCP", "8000-8080/TCP", "dns"],
        },
      ],
    });
    expect(explain(spec, "shop", "egress")).toMatchObject({
      state: "rules",
      text: "Egress traffic for matching pods is allowed to:",
      rules: [{ peers: [], ports: [] }],
      allPeers: "All destinations are allowed.",
    });
  });
});
