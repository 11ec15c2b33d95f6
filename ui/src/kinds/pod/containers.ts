import type { TabSpec } from "../../detail/tabList";
import { containerStateText, list, obj, text } from "./status";

export type ContainerType = "container" | "init" | "ephemeral";

export interface PodContainer {
  name: string;
  type: ContainerType;
  spec: Record<string, unknown>;
  status: Record<string, unknown> | undefined;
  // A regular container or a sidecar (an init container that keeps running).
  hasTab: boolean;
}

const STATUS_FIELDS: Record<ContainerType, string> = { container: "containerStatuses", init: "initContainerStatuses", ephemeral: "ephemeralContainerStatuses" };
const SPEC_FIELDS: Record<ContainerType, string> = { container: "containers", init: "initContainers", ephemeral: "ephemeralContainers" };

export function podContainers(pod: unknown, type: ContainerType): PodContainer[] {
  const p = obj(pod);
  const statuses = list(obj(p.status)[STATUS_FIELDS[type]]);
  return list(obj(p.spec)[SPEC_FIELDS[type]]).map((spec) => {
    const name = text(spec.name);
    return {
      name,
      type,
      spec,
      status: statuses.find((s) => s.name === name),
      hasTab: type === "container" || (type === "init" && spec.restartPolicy === "Always"),
    };
  });
}

export function findContainer(pod: unknown, name: string): PodContainer | undefined {
  for (const type of ["container", "init", "ephemeral"] as const) {
    const c = podContainers(pod, type).find((x) => x.name === name);
    if (c) return c;
  }
  return undefined;
}

const MAX_LOOSE_CONTAINER_TABS = 3;

// Overview, the containers (in one drop-down above three), Logs, YAML, Events.
export function podTabs(pod: unknown): TabSpec[] {
  const names = [...podContainers(pod, "init"), ...podContainers(pod, "container")].filter((c) => c.hasTab).map((c) => c.name);
  const containers: TabSpec[] = names.length > MAX_LOOSE_CONTAINER_TABS ? [{ label: "Containers", options: names }] : names;
  return ["Overview", ...containers, "Logs", "YAML", "Events"];
}

interface StatusWords {
  state: string;
  started?: boolean;
  ready?: boolean;
}

// The state of a container, and for a regular one that has not completed
// whether it started and is ready.
export function statusWords(c: PodContainer): StatusWords {
  const state = c.status ? containerStateText(c.status) : "Unknown";
  if (c.type !== "container" || state === "Completed") return { state };
  return { state, started: c.status?.started === true, ready: c.status?.ready === true };
}

export function restartReason(c: PodContainer): string | undefined {
  const t = obj(obj(c.status?.lastState).terminated);
  const reason = text(t.reason);
  if (!reason) return undefined;
  let out = reason;
  if (typeof t.exitCode === "number" && t.exitCode !== 0) out += ` (${t.exitCode})`;
  if (t.signal !== undefined && t.signal !== null && t.signal !== 0) out += ` (${String(t.signal)})`;
  return out;
}

export const restartCount = (c: PodContainer) => (typeof c.status?.restartCount === "number" ? c.status.restartCount : 0);

export function lastRestartAt(c: PodContainer): string | undefined {
  if (restartCount(c) === 0) return undefined;
  return text(obj(obj(c.status?.lastState).terminated).finishedAt) || undefined;
}

export const imageOf = (c: PodContainer) => text(c.status?.image) || text(c.spec.image);

export function commandOf(c: PodContainer): string {
  const parts = [...(Array.isArray(c.spec.command) ? c.spec.command : []), ...(Array.isArray(c.spec.args) ? c.spec.args : [])].map(String);
  return parts.join(" ");
}
