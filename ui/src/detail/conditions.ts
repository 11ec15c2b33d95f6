export interface Condition {
  type: string;
  status?: string;
  reason?: string;
  message?: string;
  lastTransitionTime?: string;
}

// Conditions that carry no news, by kind.
const SKIPPED: Record<string, (c: Condition) => boolean> = {
  Pod: (c) => c.reason === "PodCompleted" || c.type === "PodReadyToStartContainers",
  Rollout: (c) => (c.type === "Paused" || c.type === "Completed") && c.status === "False",
  Node: (c) => c.type === "SysctlChanged",
  HorizontalPodAutoscaler: (c) => c.type === "ScalingLimited" && c.reason === "TooFewReplicas",
};

// Types that report a problem when they hold, by kind.
const NEGATIVE: Record<string, string[]> = {
  Pod: ["PodResizePending"],
  HorizontalPodAutoscaler: ["ScalingLimited"],
  ScaledObject: ["Fallback", "Paused"],
  VerticalPodAutoscaler: ["LowConfidence", "NoPodsMatched", "FetchingHistory", "ConfigDeprecated", "ConfigUnsupported"],
  Deployment: ["ReplicaFailure"],
  CustomResourceDefinition: ["NonStructuralSchema", "Terminating"],
  Rollout: ["InvalidSpec", "Paused", "ReplicaFailure"],
  GitRepository: ["Reconciling"],
  NodeClaim: ["Drifted"],
  Kustomization: ["Reconciling"],
};

// A node's conditions are all problems except these.
const NODE_POSITIVE = new Set(["Ready", "KernelReady", "StorageReady", "ContainerRuntimeReady", "NetworkingReady"]);

function isNegative(kind: string, type: string): boolean {
  if (kind === "Node") return !NODE_POSITIVE.has(type);
  return NEGATIVE[kind]?.includes(type) ?? false;
}

function isHealthy(kind: string, c: Condition): boolean {
  return isNegative(kind, c.type) ? c.status === "False" : c.status === "True";
}

interface SortedConditions {
  healthy: Condition[];
  unhealthy: Condition[];
}

export function sortConditions(kind: string, conditions: Condition[] | undefined): SortedConditions {
  const out: SortedConditions = { healthy: [], unhealthy: [] };
  for (const c of conditions ?? []) {
    if (typeof c?.type !== "string" || SKIPPED[kind]?.(c)) continue;
    (isHealthy(kind, c) ? out.healthy : out.unhealthy).push(c);
  }
  return out;
}

// The transition time worth an age: the epoch stands for "never".
export function transitionTime(c: Condition): string | undefined {
  return c.lastTransitionTime && c.lastTransitionTime !== "1970-01-01T00:00:00Z" ? c.lastTransitionTime : undefined;
}

export interface SelectorExpression {
  key: string;
  operator: string;
  values?: string[];
}

export function selectorText(e: SelectorExpression): string {
  const values = e.values && e.values.length > 0 ? ` [${e.values.join(",")}]` : "";
  return `${e.key} ${e.operator.toLowerCase()}${values}`;
}

// The height of a read-only YAML block sized to its text, in rem.
export function yamlBlockHeight(text: string): number {
  const lines = text.split("\n").filter((l) => l.trim() !== "").length;
  return Math.max(lines, 3) * 1.375 + 0.75;
}
