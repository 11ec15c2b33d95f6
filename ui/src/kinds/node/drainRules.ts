import type { LabelSelector, WatchedObject } from "../../watch";
import type { DrainOptions } from "../../command/wire";
export type { DrainOptions };

// Which of a node's pods a drain must deal with, and what may hold it up.

interface OwnerRef {
  kind?: string;
  controller?: boolean;
}
interface PodParts {
  spec?: { volumes?: { emptyDir?: unknown }[] };
  status?: { phase?: string; conditions?: { type?: string; status?: string }[] };
}

const owners = (pod: WatchedObject) => (pod.metadata?.ownerReferences ?? []) as OwnerRef[];
const phaseOf = (pod: WatchedObject) => (pod as PodParts).status?.phase;

// Mirror pods and DaemonSet pods stay on a drained node.
export function leftByDrain(pod: WatchedObject): boolean {
  if (pod.metadata?.annotations?.["kubernetes.io/config.mirror"] !== undefined) return true;
  return owners(pod).some((o) => o?.controller === true && o.kind === "DaemonSet");
}

const isFinished = (pod: WatchedObject) => phaseOf(pod) === "Succeeded" || phaseOf(pod) === "Failed";

const usesEmptyDir = (pod: WatchedObject) => !isFinished(pod) && ((pod as PodParts).spec?.volumes ?? []).some((v) => v?.emptyDir !== undefined && v.emptyDir !== null);

const withoutController = (pod: WatchedObject) => !isFinished(pod) && !owners(pod).some((o) => o?.controller === true);

interface DrainBlockers {
  emptyDir: WatchedObject[];
  noController: WatchedObject[];
}

export function drainBlockers(pods: readonly WatchedObject[]): DrainBlockers {
  return { emptyDir: pods.filter(usesEmptyDir), noController: pods.filter(withoutController) };
}

export function canStartDrain(blockers: DrainBlockers, options: DrainOptions): boolean {
  if (blockers.emptyDir.length > 0 && !options.deleteEmptyDir) return false;
  return !(blockers.noController.length > 0 && !options.force);
}

// policy/v1 label selectors: an empty selector selects every pod, an absent one none.
export function selectorMatches(selector: LabelSelector | undefined | null, labels: Record<string, string> | undefined): boolean {
  if (!selector) return false;
  const l = labels ?? {};
  for (const [key, value] of Object.entries(selector.matchLabels ?? {})) if (l[key] !== value) return false;
  for (const e of selector.matchExpressions ?? []) {
    const has = Object.hasOwn(l, e.key);
    const inValues = has && (e.values ?? []).includes(l[e.key]);
    const ok =
      e.operator === "In" ? inValues : e.operator === "NotIn" ? !inValues : e.operator === "Exists" ? has : e.operator === "DoesNotExist" ? !has : false;
    if (!ok) return false;
  }
  return true;
}

interface BudgetSpec {
  selector?: LabelSelector | null;
  unhealthyPodEvictionPolicy?: string;
}

const isReady = (pod: WatchedObject) => ((pod as PodParts).status?.conditions ?? []).some((c) => c?.type === "Ready" && c.status === "True");

// A pod the budget does not protect: finished, pending, going away, or unready under "AlwaysAllow".
function exemptFromBudget(pod: WatchedObject, budget: WatchedObject): boolean {
  const phase = phaseOf(pod);
  if (phase === "Succeeded" || phase === "Failed" || phase === "Pending") return true;
  if (pod.metadata?.deletionTimestamp) return true;
  return (budget.spec as BudgetSpec | undefined)?.unhealthyPodEvictionPolicy === "AlwaysAllow" && !isReady(pod);
}

// The budgets of the node's context that protect one of its remaining pods.
export function blockingBudgets(pods: readonly WatchedObject[], budgets: readonly WatchedObject[]): WatchedObject[] {
  return budgets.filter((budget) =>
    pods.some(
      (pod) =>
        (pod.metadata?.namespace ?? "") === (budget.metadata?.namespace ?? "") &&
        selectorMatches((budget.spec as BudgetSpec | undefined)?.selector, pod.metadata?.labels) &&
        !exemptFromBudget(pod, budget),
    ),
  );
}

export const podWord = (n: number) => (n === 1 ? "pod" : "pods");
