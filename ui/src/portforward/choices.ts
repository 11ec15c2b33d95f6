import type { WatchedObject } from "../watch";

interface PortChoice {
  id: string;
  label: string;
  // The pod or Service port to forward to, as text; empty when unknown.
  targetPort: string;
}

interface ContainerPort {
  containerPort?: number;
  protocol?: string;
}
interface Container {
  name?: string;
  ports?: ContainerPort[];
}
interface ServicePort {
  port?: number;
  targetPort?: number | string;
  protocol?: string;
}

const isTcp = (p: { protocol?: string }) => p.protocol === undefined || p.protocol === "TCP";

function containersOf(object: WatchedObject): Container[] {
  const spec = object.spec as { containers?: Container[]; template?: { spec?: { containers?: Container[] } } } | undefined;
  return (object.kind === "Pod" ? spec?.containers : spec?.template?.spec?.containers) ?? [];
}

// The TCP ports one can forward to on an object.
export function portChoices(object: WatchedObject | undefined): PortChoice[] {
  if (!object) return [];
  if (object.kind === "Service") {
    const ports = ((object.spec as { ports?: ServicePort[] } | undefined)?.ports ?? []);
    return ports.flatMap((p, i) =>
      isTcp(p)
        ? [{ id: String(i), label: `${object.metadata?.name ?? ""}:${p.port ?? ""} → ${p.targetPort ?? ""}`, targetPort: p.targetPort === undefined ? "" : String(p.targetPort) }]
        : [],
    );
  }
  return containersOf(object).flatMap((c, ci) =>
    (c.ports ?? []).flatMap((p, pi) =>
      isTcp(p) ? [{ id: `${ci}-${pi}`, label: `${c.name ?? ""}:${p.containerPort ?? ""}`, targetPort: String(p.containerPort ?? "") }] : [],
    ),
  );
}

// The pods' labels the native side looks for: a Service's selector, else the workload's.
export function labelSelectorText(object: WatchedObject | undefined): string {
  const spec = object?.spec as { selector?: Record<string, string> & { matchLabels?: Record<string, string> } } | undefined;
  const labels = object?.kind === "Service" ? spec?.selector : spec?.selector?.matchLabels;
  return Object.entries(labels ?? {})
    .map(([k, v]) => `${k}=${v}`)
    .join(",");
}

const RANDOM_PORT_BASE = 59000;

export const randomLocalPort = (random: () => number = Math.random) => Math.floor(random() * 1000) + RANDOM_PORT_BASE;

const asInteger = (text: string | undefined): number | undefined =>
  text !== undefined && /^\d+$/.test(text.trim()) ? Number(text.trim()) : undefined;

// The local port first offered for a target port: the one used last, else
// the target port itself when it is an unprivileged port, else a random one.
export function proposedLocalPort(targetPort: string, remembered: string | undefined, random?: () => number): number {
  const last = asInteger(remembered);
  if (last !== undefined) return last;
  const same = asInteger(targetPort);
  if (same !== undefined && same > 1024 && same < 65535) return same;
  return randomLocalPort(random);
}

// Ports outside 1024..65535 are refused without asking the native side.
export const portInRange = (port: number) => port >= 1024 && port <= 65535;

export const localAddress = (port: number) => `http://localhost:${port}/`;
