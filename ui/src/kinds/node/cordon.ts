import { errorLink, errorText, notify, patchObject, type Send } from "../../command";
import type { ObjectRef } from "../../watch";

interface CordonDeps {
  // The road to the native side; the bridge when absent.
  invoke?: Send;
  success: (title: string, description: string) => void;
  failure: (title: string, description: string, error: unknown) => void;
}

const defaults: CordonDeps = {
  success: (title, description) => notify.success(title, description),
  failure: (title, description, error) => notify.error(title, description, { link: errorLink(error) }),
};

// Marks nodes (un)schedulable one after the other; a failure gets its own notice and the others still go.
export async function setUnschedulable(nodes: ObjectRef[], unschedulable: boolean, deps: CordonDeps = defaults): Promise<void> {
  const done = unschedulable ? "cordoned" : "uncordoned";
  for (const node of nodes) {
    try {
      await patchObject({ ...node, apiVersion: "v1", kind: "Node", namespace: "" }, { spec: { unschedulable } }, "merge", deps.invoke);
      deps.success("Success!", `Node ${node.name} was ${done}.`);
    } catch (e) {
      deps.failure(`Failed to ${unschedulable ? "cordon" : "uncordon"} ${node.name}`, errorText(e), e);
    }
  }
}
