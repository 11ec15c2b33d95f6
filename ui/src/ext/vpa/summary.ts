// What the autoscaler does with the pods, in words, by update mode.

export function modeLine(mode: string): string {
  switch (mode) {
    case "Off":
      return "VPA only recommends in Off mode, it doesn't change any pods.";
    case "Initial":
      return "VPA sets requests when pods are created, and doesn't change running pods.";
    case "InPlaceOrRecreate":
      return "VPA sets requests when pods are created, and resizes running pods that are outside the recommended range, evicting them when it can't.";
    default:
      return "VPA sets requests when pods are created, and evicts running pods that are outside the recommended range.";
  }
}

interface PodsLineInput {
  mode: string;
  outside: number;
  running: number;
  minReplicas: number | undefined;
  evictionRequirements: boolean;
}

// DEFAULT_MIN_REPLICAS is the updater's own default for minReplicas.
const DEFAULT_MIN_REPLICAS = 2;

function subject(outside: number, running: number): string {
  if (running === 1) return "The running pod is";
  if (outside === running) return `All ${running} running pods are`;
  return `${outside} of ${running} running pods ${outside === 1 ? "is" : "are"}`;
}

// The line on the running pods outside the recommended range (r of n).
export function podsLine({ mode, outside, running, minReplicas, evictionRequirements }: PodsLineInput): string {
  if (outside === 0) return running === 1 ? "The running pod is within the recommended range." : `All ${running} running pods are within the recommended range.`;
  const lead = `${subject(outside, running)} outside the recommended range`;
  const them = outside === 1 ? "it" : "them";
  switch (mode) {
    case "Off":
      return `${lead}, which VPA leaves alone in Off mode.`;
    case "Initial":
      return `${lead}, which VPA only fixes when pods are recreated.`;
    case "InPlaceOrRecreate":
      return `${lead}, so VPA will resize ${them}.`;
  }
  const min = minReplicas ?? DEFAULT_MIN_REPLICAS;
  if (running < min)
    return `${lead}, but VPA won't evict ${them} while fewer than ${min} pods are running${minReplicas === undefined ? " (the default, set minReplicas to change it)" : ""}.`;
  return `${lead}, so VPA will evict ${them} to apply it${evictionRequirements ? ", as far as the eviction requirements allow" : ""}.`;
}

// The note under an out-of-range request of a running pod.
export function podNote(mode: string): string {
  switch (mode) {
    case "Off":
      return "VPA doesn't change pods in Off mode.";
    case "Initial":
      return "VPA only sets requests when pods are created, so this pod keeps its requests until it's recreated.";
    case "InPlaceOrRecreate":
      return "The VPA updater resizes pods outside the range in place, or evicts them when it can't.";
    default:
      return "The VPA updater evicts pods outside the range, so they're recreated with the recommended requests.";
  }
}
