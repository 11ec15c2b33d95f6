import { describe, expect, it } from "vitest";
import type { WatchedObject } from "../watch";
import { labelSelectorText, portChoices, portInRange, proposedLocalPort, randomLocalPort } from "./choices";
import { boxLines } from "./PortForwardBox";

const service: WatchedObject = {
  kind: "Service",
  metadata: { name: "web" },
  spec: {
    selector: { app: "web", tier: "front" },
    ports: [{ port: 80, targetPort: 8080 }, { port: 53, targetPort: 53, protocol: "UDP" }, { port: 443, targetPort: "https", protocol: "TCP" }, { port: 9000 }],
  },
};
const podWith = (kind: string, containers: unknown[], spec: Record<string, unknown> = {}): WatchedObject =>
  kind === "Pod" ? { kind, spec: { containers, ...spec } } : { kind, spec: { template: { spec: { containers } }, ...spec } };
const containers = [
  { name: "app", ports: [{ containerPort: 8080 }, { containerPort: 9090, protocol: "UDP" }] },
  { name: "sidecar", ports: [{ containerPort: 15000, protocol: "TCP" }] },
  { name: "quiet" },
];

describe("port choices", () => {
  it("offers a Service's TCP ports by index, with an empty target port when it has none", () => {
    expect(portChoices(service)).toEqual([
      { id: "0", label: "web:80 → 8080", targetPort: "8080" },
      { id: "2", label: "web:443 → https", targetPort: "https" },
      { id: "3", label: "web:9000 → ", targetPort: "" },
    ]);
  });

  it.each(["Pod", "Deployment", "StatefulSet"])("offers the TCP container ports of a %s", (kind) => {
    expect(portChoices(podWith(kind, containers))).toEqual([
      { id: "0-0", label: "app:8080", targetPort: "8080" },
      { id: "1-0", label: "sidecar:15000", targetPort: "15000" },
    ]);
  });

  it("offers nothing for an object not in the cache", () => {
    expect(portChoices(undefined)).toEqual([]);
  });
});

describe("label selector", () => {
  it.each([
    ["a Service's selector", service, "app=web,tier=front"],
    ["a workload's match labels", podWith("Deployment", [], { selector: { matchLabels: { app: "api" } } }), "app=api"],
    ["a workload's expressions only", podWith("Deployment", [], { selector: { matchExpressions: [] } }), ""],
    ["a pod", podWith("Pod", []), ""],
    ["nothing", undefined, ""],
  ])("%s", (_, object, text) => {
    expect(labelSelectorText(object)).toBe(text);
  });
});

describe("proposed local port", () => {
  const random = () => 0.5;
  it.each([
    ["8080", undefined, 8080],
    ["80", undefined, 59500],
    ["1024", undefined, 59500],
    ["1025", undefined, 1025],
    ["65535", undefined, 59500],
    ["http", undefined, 59500],
    ["", undefined, 59500],
    ["8080", "31000", 31000],
    ["80", "8081", 8081],
    ["8080", "junk", 8080],
  ])("target %s remembered %s proposes %s", (target, remembered, port) => {
    expect(proposedLocalPort(target, remembered, random)).toBe(port);
  });

  it("draws random ports within 59000..59999", () => {
    expect([randomLocalPort(() => 0), randomLocalPort(() => 0.99999)]).toEqual([59000, 59999]);
  });

  it.each([
    [80, false],
    [1023, false],
    [1024, true],
    [65535, true],
    [70000, false],
    [0, false],
  ])("port %s may be asked about: %s", (port, ok) => {
    expect(portInRange(port)).toBe(ok);
  });
});

describe("sidebar box", () => {
  it.each([
    [1, 1, 0],
    [4, 4, 0],
    [5, 3, 2],
    [9, 3, 6],
  ])("%s forwards list %s and %s others", (count, shown, others) => {
    const lines = boxLines(Array.from({ length: count }, (_, i) => i));
    expect([lines.shown.length, lines.others]).toEqual([shown, others]);
  });
});
