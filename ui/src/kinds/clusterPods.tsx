import { Show, type JSX } from "solid-js";
import { ChildList } from "../table/ChildList";
import type { ColumnsDef } from "../table/columns";
import { useResourceList, type FieldSelectorTerm, type LabelSelector } from "../watch";
import { numberColumn, statusColumn, textColumn, usageColumn } from "./cells";
import { kindColumnsDef } from "./kindList";
import { podStatusColors } from "./pod/row";

let columns: ColumnsDef | undefined;
export const podColumns = () =>
  (columns ??= kindColumnsDef({
    apiVersion: "v1",
    kind: "Pod",
    namespaced: true,
    columns: {
      ready: textColumn("Ready"),
      status: statusColumn(podStatusColors, "11.25em"),
      cpuUsage: usageColumn("CPU Usage"),
      memoryUsage: usageColumn("Memory Usage"),
      restarts: numberColumn("Restarts"),
      node: textColumn("Node"),
    },
  }));

// The pods a page's object points at, live, as a child list.
export function PodsOf(props: {
  parentKind: string;
  context: string;
  namespace?: string;
  labelSelector?: LabelSelector;
  fieldSelector?: FieldSelectorTerm[];
  // False: the selector selects nothing, no watcher runs.
  enabled?: boolean;
  // Drawn above the list with the live number of pods.
  header?: (count: () => number) => JSX.Element;
}) {
  return (
    <Show when={props.enabled !== false} fallback={<div class="text-sm text-muted">No pods match.</div>}>
      {(() => {
        const list = useResourceList("v1", "Pod", podColumns(), {
          contexts: () => [props.context],
          namespaces: () => (props.namespace ? [props.namespace] : []),
          labelSelector: () => props.labelSelector,
          fieldSelector: () => props.fieldSelector,
        });
        return (
          <div class="flex h-80 flex-col gap-1">
            {props.header?.(() => list.state.rows.length)}
            <ChildList parentKind={props.parentKind} apiVersion="v1" kind="Pod" list={list} columnsDef={podColumns()} />
          </div>
        );
      })()}
    </Show>
  );
}
