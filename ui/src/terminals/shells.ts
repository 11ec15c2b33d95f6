import * as commands from "../command";
import type { WatchedObject } from "../watch";

type NodeOs = "windows" | "linux";

// Labels that say which system a node runs, in the order they are consulted.
const NODE_OS_KEYS = ["kubernetes.azure.com/os", "kubernetes.io/os", "node.kubernetes.io/os", "kubernetes.azure.com/os-sku"];

interface PodSpec {
  nodeSelector?: Record<string, string>;
  tolerations?: { key?: string; operator?: string; value?: string }[];
  affinity?: {
    nodeAffinity?: {
      requiredDuringSchedulingIgnoredDuringExecution?: {
        nodeSelectorTerms?: { matchExpressions?: { key?: string; operator?: string; values?: string[] }[] }[];
      };
    };
  };
}

const saysWindows = (value: unknown) => typeof value === "string" && value.toLowerCase().includes("windows");

// The system of the node a pod is meant for: Windows when a node selector,
// toleration or required node affinity asks for it, else Linux.
export function nodeOsOf(pod: WatchedObject | undefined): NodeOs {
  const spec = (pod?.spec ?? {}) as PodSpec;
  const terms = spec.affinity?.nodeAffinity?.requiredDuringSchedulingIgnoredDuringExecution?.nodeSelectorTerms ?? [];
  for (const key of NODE_OS_KEYS) {
    if (saysWindows(spec.nodeSelector?.[key])) return "windows";
    if ((spec.tolerations ?? []).some((t) => t.key === key && t.operator === "Equal" && saysWindows(t.value))) return "windows";
    for (const term of terms) {
      if ((term.matchExpressions ?? []).some((m) => m.key === key && m.operator === "In" && (m.values ?? []).some(saysWindows)))
        return "windows";
    }
  }
  return "linux";
}

export const DEBUG_PROFILES = [
  { value: "general", description: "A reasonable set of defaults tailored for each debugging journey." },
  { value: "baseline", description: "Compatible with baseline Pod Security Standard." },
  { value: "restricted", description: "Compatible with restricted Pod Security Standard." },
  { value: "sysadmin", description: "System Administrator (root) privileges." },
  { value: "netadmin", description: "Network Administrator privileges." },
] as const;

export const DEFAULT_DEBUG_PROFILE = "general";

export interface PodTarget {
  context: string;
  namespace?: string;
  podName: string;
  containerName: string;
}

const podArgs = (t: PodTarget) => ({ context: t.context, namespace: t.namespace ?? "", podName: t.podName, containerName: t.containerName });

export const startPodShell = (t: PodTarget, nodeOs: NodeOs) => commands.startPodShell({ ...podArgs(t), nodeOs });
export const startPodAttach = (t: PodTarget) => commands.startPodAttach(podArgs(t));
export const startPodDebug = (t: PodTarget, profile: string) => commands.startPodDebug({ ...podArgs(t), profile });
export const startNodeShell = (context: string, nodeName: string) => commands.startNodeShell({ context, nodeName });
export const startNodeDebug = (context: string, nodeName: string, profile: string) =>
  commands.startNodeDebug({ context, nodeName, profile });

// The containers of a pod as written in its spec.
export function containerNames(pod: WatchedObject | undefined): string[] {
  const containers = ((pod?.spec as { containers?: { name?: string }[] } | undefined)?.containers ?? []);
  return containers.map((c) => c.name ?? "").filter((n) => n !== "");
}

type ContainerStatuses = { name?: string; state?: { running?: unknown } }[];

// Whether a container's status says it runs (a sidecar or an ephemeral container included).
export function containerRunning(pod: WatchedObject | undefined, container: string): boolean {
  const status = pod?.status as Partial<Record<"containerStatuses" | "initContainerStatuses" | "ephemeralContainerStatuses", ContainerStatuses>> | undefined;
  const statuses = [...(status?.containerStatuses ?? []), ...(status?.initContainerStatuses ?? []), ...(status?.ephemeralContainerStatuses ?? [])];
  return statuses.some((s) => s.name === container && s.state?.running !== undefined);
}
