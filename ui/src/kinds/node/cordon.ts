import { errorLink, errorText, invoke, notify } from "../../command";
import type { ObjectRef } from "../../watch";

interface CordonDeps {
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  success: (title: string, description: string) => void;
  failure: (title: string, description: string, error: unknown) => void;
}

const defaults: CordonDeps = {
  invoke: (command, args) => invoke(command, args),
  success: (title, description) => notify.success(title, description),
  failure: (title, description, error) => notify.error(title, description, { link: errorLink(error) }),
};

// Marks nodes (un)schedulable one after the other; a failure gets its own notice and the others still go.
export async function setUnschedulable(nodes: ObjectRef[], unschedulable: boolean, deps: CordonDeps = defaults): Promise<void> {
  const done = unschedulable ? "cordoned" : "uncordoned";
  for (const node of nodes) {
    try {
      await deps.invoke("patch_resource", {
        context: node.context,
        apiVersion: "v1",
        kind: "Node",
        namespace: "",
        name: node.name,
        strategy: "merge",
        body: JSON.stringify({ spec: { unschedulable } }),
      });
      deps.success("Success!", `Node ${node.name} was ${done}.`);
    } catch (e) {
      deps.failure(`Failed to ${unschedulable ? "cordon" : "uncordon"} ${node.name}`, errorText(e), e);
    }
  }
}
