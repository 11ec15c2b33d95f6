import { createMemo } from "solid-js";
import { LogViewer } from "../../logs/LogViewer";
import { viewerPod } from "../../logs/logsQuery";
import type { ViewerPod } from "../../logs/viewerSettings";
import { resourceCache, type ObjectRef, type Row } from "../../watch";

// The names of the listed pods, each with the containers of the first pod.
function workloadViewerPods(rows: Row[]): ViewerPod[] {
  const first = rows[0];
  if (!first) return [];
  const object = resourceCache().get({ context: first.context, apiVersion: "v1", kind: "Pod", namespace: first.namespace, name: first.name });
  const containers = viewerPod({ context: first.context, namespace: first.namespace, name: first.name }, object)?.containers ?? [];
  if (containers.length === 0) return [];
  return rows.map((r) => ({ context: r.context, namespace: r.namespace, name: r.name, containers }));
}

export function WorkloadLogs(props: { tabId: string; objectRef: ObjectRef; pods: Row[] }) {
  const pods = createMemo(() => workloadViewerPods(props.pods), [], {
    equals: (a, b) => a.length === b.length && a.every((p, i) => p.name === b[i].name && p.containers.length === b[i].containers.length),
  });
  return <LogViewer objectRef={props.objectRef} pods={pods} actionBarId={`action-bar-${props.tabId}`} title={props.objectRef.name} />;
}
