import { Show, type JSX } from "solid-js";
import { ChildList } from "../table/ChildList";
import type { ListWatch } from "../table/ListView";
import type { ColumnsDef } from "../table/columns";
import { useResourceList, type FieldSelectorTerm, type LabelSelector } from "../watch";
import { useChildMetrics } from "./clusterKindPage";
import { podChildColumns, podMenus, podRowState } from "./pod/podTable";

let columns: ColumnsDef | undefined;
// The pod cells of every page's embedded pod list.
export const podColumns = (): ColumnsDef => (columns ??= podChildColumns());

// The pods a page's object points at, live, as a child list with their usage.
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
        useChildMetrics(list.refreshMetrics);
        return (
          <div class="flex h-80 flex-col gap-1">
            {props.header?.(() => list.state.rows.length)}
            <PodChildList parentKind={props.parentKind} list={list} />
          </div>
        );
      })()}
    </Show>
  );
}

export function PodChildList(props: { parentKind: string; list: ListWatch }) {
  return <ChildList parentKind={props.parentKind} apiVersion="v1" kind="Pod" list={props.list} columnsDef={podColumns()} menuActions={podMenus} rowState={podRowState} />;
}
