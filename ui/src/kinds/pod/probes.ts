import { list, obj, text } from "./status";

export type ProbeKind = "startup" | "liveness" | "readiness";

interface ProbeWords {
  action: string;
  headers: string[];
  timing: string;
  thresholds: string;
}

const DEFAULT_PERIOD = 10;
const DEFAULT_TIMEOUT = 1;
const DEFAULT_SUCCESS = 1;
const DEFAULT_FAILURE = 3;

const int = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

// A named port is the container port of that name; a number stays as it is.
function portOf(port: unknown, container: unknown): string {
  if (typeof port === "number") return String(port);
  const named = list(obj(container).ports).find((p) => p.name === port);
  return named && typeof named.containerPort === "number" ? String(named.containerPort) : text(port);
}

function actionOf(probe: Record<string, unknown>, container: unknown, podIP: string): { action: string; headers: string[] } {
  if (probe.exec) return { action: (Array.isArray(obj(probe.exec).command) ? (obj(probe.exec).command as unknown[]) : []).map(String).join(" "), headers: [] };
  if (probe.grpc) {
    const g = obj(probe.grpc);
    const service = text(g.service);
    return { action: `gRPC on port ${portOf(g.port, container)}${service ? ` with service ${service}` : ""}`, headers: [] };
  }
  if (probe.tcpSocket) {
    const t = obj(probe.tcpSocket);
    return { action: `TCP on ${text(t.host) || podIP}:${portOf(t.port, container)}`, headers: [] };
  }
  if (probe.httpGet) {
    const h = obj(probe.httpGet);
    const scheme = (text(h.scheme) || "http").toLowerCase();
    const path = text(h.path);
    const fullPath = path.startsWith("/") ? path : `/${path}`;
    const headers = list(h.httpHeaders).map((x) => `${text(x.name)}: ${text(x.value)}`);
    return { action: `GET ${scheme}://${text(h.host) || podIP}:${portOf(h.port, container)}${fullPath}`, headers };
  }
  return { action: "", headers: [] };
}

const count = (n: number, one: string, many: string) => (n === 1 ? `${n} ${one}` : `${n} ${many}`);

// A probe in words: what it does, when and how often, and when its status flips.
export function probeWords(kind: ProbeKind, probe: unknown, container: unknown, podIP: string): ProbeWords {
  const p = obj(probe);
  const period = int(p.periodSeconds, DEFAULT_PERIOD);
  const timeout = int(p.timeoutSeconds, DEFAULT_TIMEOUT);
  const delay = int(p.initialDelaySeconds, 0);
  const every = `every ${period}s with ${timeout}s timeout`;
  let timing: string;
  if (kind === "startup") timing = `Every ${period}s with ${timeout}s timeout,`;
  else if (delay === 0) timing = `First probe at startup, then ${every}.`;
  else timing = `First probe ${delay}s after startup, then ${every}.`;
  const success = int(p.successThreshold, DEFAULT_SUCCESS);
  const failure = int(p.failureThreshold, DEFAULT_FAILURE);
  const thresholds = `Status changes after ${count(success, "success", "consecutive successes")} or ${count(failure, "failure", "consecutive failures")}.`;
  return { ...actionOf(p, container, podIP), timing, thresholds };
}
