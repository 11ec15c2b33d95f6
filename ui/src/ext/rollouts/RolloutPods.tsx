import { Show, type JSX } from "solid-js";
import { ChildList } from "../../table/ChildList";
import { ConnectionIndicator } from "../../connection/ConnectionIndicator";
import type { Row } from "../../watch";
import { podMenus, podRowState } from "../../kinds/pod/podTable";
import { ReplicaSummary, type useWorkloadPods } from "../../kinds/workload/WorkloadPods";

type PodList = ReturnType<typeof useWorkloadPods>;

function Pods(props: { pods: PodList }) {
  return (
    <div class="h-56">
      <ChildList parentKind="Rollout" apiVersion="v1" kind="Pod" list={props.pods.list} columnsDef={props.pods.columnsDef} rowState={podRowState} menuActions={podMenus} />
    </div>
  );
}

const Heading = (props: { children: JSX.Element }) => <div class="text-xs font-semibold uppercase tracking-wide text-muted" data-testid="pods-heading">{props.children}</div>;

const Indicator = (props: { context: string; pods: PodList }) => (
  <ConnectionIndicator contexts={[props.context]} perContext={props.pods.list.status.perContext} showing={props.pods.list.state.rows.length > 0} restart={() => props.pods.list.restart()} />
);

// The stable pods, and the new revision's above them while it rolls out.
export function RolloutPods(props: { context: string; row: Row; stable: PodList; next: PodList; inProgress: boolean; blueGreen: boolean }) {
  return (
    <section class="flex flex-col gap-2" data-testid="rollout-pods">
      <div class="flex items-center gap-3 border-b border-line pb-1">
        <span class="text-sm font-semibold text-strong">Pods</span>
        <Indicator context={props.context} pods={props.stable} />
        <Show when={props.inProgress}>
          <Indicator context={props.context} pods={props.next} />
        </Show>
        <ReplicaSummary kind="Rollout" row={props.row} />
      </div>
      <Show when={props.inProgress} fallback={<Pods pods={props.stable} />}>
        <Heading>{props.blueGreen ? "Preview" : "Canary"}</Heading>
        <Pods pods={props.next} />
        <Heading>{props.blueGreen ? "Active" : "Stable"}</Heading>
        <Pods pods={props.stable} />
      </Show>
    </section>
  );
}
