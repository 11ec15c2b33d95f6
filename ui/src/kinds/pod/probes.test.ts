import { describe, expect, it } from "vitest";
import { probeWords, type ProbeKind } from "./probes";

const container = { name: "app", ports: [{ name: "http", containerPort: 8080 }, { name: "grpc", containerPort: 9090 }] };
const IP = "10.1.2.3";

describe("probes in words", () => {
  it.each<[string, unknown, string, string[]]>([
    ["named http port on the pod IP", { httpGet: { port: "http", path: "healthz" } }, "GET http://10.1.2.3:8080/healthz", []],
    [
      "own host, scheme and headers",
      { httpGet: { host: "svc.local", scheme: "HTTPS", port: 443, path: "/ready", httpHeaders: [{ name: "X-Probe", value: "1" }] } },
      "GET https://svc.local:443/ready",
      ["X-Probe: 1"],
    ],
    ["http without a path", { httpGet: { port: 80 } }, "GET http://10.1.2.3:80/", []],
    ["tcp", { tcpSocket: { port: "grpc" } }, "TCP on 10.1.2.3:9090", []],
    ["grpc with service", { grpc: { port: 9090, service: "health" } }, "gRPC on port 9090 with service health", []],
    ["grpc", { grpc: { port: 9090 } }, "gRPC on port 9090", []],
    ["exec", { exec: { command: ["cat", "/tmp/healthy"] } }, "cat /tmp/healthy", []],
    ["unknown named port stays its name", { tcpSocket: { port: "nope" } }, "TCP on 10.1.2.3:nope", []],
  ])("%s", (_, probe, action, headers) => {
    const w = probeWords("liveness", probe, container, IP);
    expect(w.action).toBe(action);
    expect(w.headers).toEqual(headers);
  });

  it.each<[ProbeKind, unknown, string, string]>([
    [
      "liveness",
      { initialDelaySeconds: 5 },
      "First probe 5s after startup, then every 10s with 1s timeout.",
      "Status changes after 1 success or 3 consecutive failures.",
    ],
    [
      "readiness",
      { periodSeconds: 2, timeoutSeconds: 3, successThreshold: 2, failureThreshold: 1 },
      "First probe at startup, then every 2s with 3s timeout.",
      "Status changes after 2 consecutive successes or 1 failure.",
    ],
    ["startup", { initialDelaySeconds: 7, failureThreshold: 30 }, "Every 10s with 1s timeout,", "Status changes after 1 success or 30 consecutive failures."],
  ])("%s timing of %j", (kind, probe, timing, thresholds) => {
    const w = probeWords(kind, { exec: { command: ["true"] }, ...(probe as object) }, container, IP);
    expect([w.timing, w.thresholds]).toEqual([timing, thresholds]);
  });
});
