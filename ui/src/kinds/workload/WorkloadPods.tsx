import { For, Show, type Accessor } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { ChildList } from "../../table/ChildList";
import { useResourceList, type LabelSelector, type ObjectRef, type Row } from "../../watch";
import { podChildColumns, podMenus, podRowState } from "../pod/podTable";
import "../pod/row";
import { replicaSummary } from "./replicaSummary";

const columnsWithUsage = podChildColumns({ usage: true });
const columnsWithoutUsage = podChildColumns({ usage: false });

// The pods in the controller's context and namespace that its selector takes.
// Without a selector it takes none: an empty one would take every pod.
export function useWorkloadPods(ref: Accessor<ObjectRef>, selector: Accessor<LabelSelector | undefined>, withUsage: boolean, isSleeping: Accessor<boolean>) {
  const columnsDef = withUsage ? columnsWithUsage : columnsWithoutUsage;
  const list = useResourceList("v1", "Pod", columnsDef, {
    contexts: () => [ref().context],
    namespaces: () => [ref().namespace ?? ""],
    labelSelector: selector,
    customFilter: () => selector() !== undefined,
    isSleeping,
  });
  return { list, columnsDef };
}

export function ReplicaSummary(props: { kind: string; row: Row }) {
  return (
    <span class="flex gap-3 text-xs" data-testid="replica-summary">
      <For each={replicaSummary(props.kind, props.row)}>
        {(p) => (
          <span class={p.color ? STATUS_TEXT[p.color] : "text-muted"} data-status-color={p.color ?? "none"}>
            {p.text}
          </span>
        )}
      </For>
    </span>
  );
}

export function PodsPanel(props: { parentKind: string; pods: ReturnType<typeof useWorkloadPods>; summary?: Row }) {
  return (
    <section class="flex flex-col gap-2" data-testid="pods-panel">
      <div class="flex items-center gap-3 border-b border-line pb-1">
        <span class="text-sm font-semibold text-strong">Pods</span>
        <Show when={props.summary}>{(row) => <ReplicaSummary kind={props.parentKind} row={row()} />}</Show>
      </div>
      <div class="h-72">
        <ChildList parentKind={props.parentKind} apiVersion="v1" kind="Pod" list={props.pods.list} columnsDef={props.pods.columnsDef} rowState={podRowState} menuActions={podMenus} />
      </div>
    </section>
  );
}
