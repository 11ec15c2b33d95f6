import type { Row } from "../watch";
import { HOUR_MS } from "./warnings";

interface RestartGroup {
  context: string;
  namespace: string;
  pods: Row[];
}

// Pods whose last restart lies within the hour, newest first, grouped by
// context and namespace (the groups in the order of their newest pod).
export function recentRestarts(pods: readonly Row[], now: number): RestartGroup[] {
  const at = (row: Row) => Date.parse(String(row.lastRestart ?? ""));
  const recent = pods.filter((p) => {
    const t = at(p);
    return !Number.isNaN(t) && now - t <= HOUR_MS;
  });
  recent.sort((a, b) => at(b) - at(a));
  const groups = new Map<string, RestartGroup>();
  for (const pod of recent) {
    const key = `${pod.context}\u0000${pod.namespace}`;
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { context: pod.context, namespace: pod.namespace, pods: [] }));
    group.pods.push(pod);
  }
  return [...groups.values()];
}

// Headers are left out only when one context and one namespace are selected.
export const restartHeadersShown = (contexts: number, namespaces: number) => contexts > 1 || namespaces !== 1;

// "Completed" is how a finished run ends; any other reason is a fault.
export const restartReasonColor = (reason: string) => (reason.startsWith("Completed") ? "muted" : "error");
