import { createMemo, type Accessor } from "solid-js";
import { everyChange, resourceCache, useResourceList, type ObjectRef, type Row, type WatchedObject } from "../../watch";
import { leftByDrain } from "./drainRules";

const objectsOf = (rows: readonly Row[], apiVersion: string, kind: string): WatchedObject[] => {
  const cache = resourceCache();
  const out: WatchedObject[] = [];
  for (const r of rows) {
    const o = cache.get({ context: r.context, apiVersion, kind, namespace: r.namespace, name: r.name });
    if (o) out.push(o);
  }
  return out;
};

interface NodePods {
  node: ObjectRef;
  // The pods a drain moves: mirror and DaemonSet pods are left out.
  pods: Accessor<WatchedObject[]>;
  // Loaded, and the context answered without failure.
  ready: Accessor<boolean>;
}

// The live pods of one node, over every namespace of its context.
export function useNodePods(node: ObjectRef): NodePods {
  const list = useResourceList("v1", "Pod", {}, {
    contexts: () => [node.context],
    namespaces: () => [],
    fieldSelector: [{ key: "spec.nodeName", op: "=", value: node.name }],
  });
  const pods = createMemo(() => objectsOf(everyChange(list), "v1", "Pod").filter((p) => !leftByDrain(p)));
  const ready = () => !list.status.loading && list.status.erroredCount === 0;
  return { node, pods, ready };
}

// The disruption budgets of one context, over every namespace.
export function useContextBudgets(context: string): Accessor<WatchedObject[]> {
  const list = useResourceList("policy/v1", "PodDisruptionBudget", {}, { contexts: () => [context], namespaces: () => [] });
  return createMemo(() => objectsOf(everyChange(list), "policy/v1", "PodDisruptionBudget"));
}
