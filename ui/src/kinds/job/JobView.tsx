import { createMemo, Show } from "solid-js";
import { DeleteButton } from "../../actions/PageButtons";
import { StatusBadge } from "../../components/StatusBadge";
import { ActionBar } from "../../detail/ActionBar";
import { YamlTabContent } from "../../detail/pageParts";
import { usePageRef } from "../workload/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import type { TabViewProps } from "../../tabs/views";
import { AgeCell } from "../../table/AgeCell";
import type { LabelSelector } from "../../watch";
import { convertRow } from "../../watch/converters";
import { useResourceObject } from "../../watch/useResourceObject";
import { DurationCell, failuresColor } from "../workload/cells";
import { list, obj, text } from "../../kindkit/workloadFields";
import { STATUS_TEXT } from "../../components/statusColor";
import { PodsPanel, useWorkloadPods } from "../workload/WorkloadPods";
import { WorkloadLogs } from "../workload/WorkloadLogs";
import { jobStatusColors } from "./row";

// The condition the status word comes from: the last one that holds.
function statusCondition(status: Record<string, unknown>) {
  return obj(list(status.conditions).map(obj).filter((c) => c.status === "True").at(-1));
}

export default function JobView(props: TabViewProps) {
  const ref = usePageRef(() => props.params, "batch/v1", "Job");
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const row = createMemo(() => (object.resource ? convertRow(object.resource, undefined) : undefined));
  const pods = useWorkloadPods(ref, () => obj(object.resource?.spec).selector as LabelSelector | undefined, false, props.isSleeping);
  const spec = () => obj(object.resource?.spec);
  const condition = () => statusCondition(obj(object.resource?.status));
  const n = (v: unknown) => (typeof v === "number" ? String(v) : undefined);
  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <Show when={object.resource}>
        <ActionBar tabId={props.tabId}>
          <DeleteButton object={ref()} />
        </ActionBar>
      </Show>
      <DetailTabs tabs={["Overview", "YAML", "Logs", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <Show when={object.resource && row()}>
            {(r) => (
              <div class="flex flex-col gap-4 p-3" data-testid="overview">
                <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
                <FieldGrid columns={4}>
                  <Field name="Start Time"><AgeCell timestamp={r().startTime as string | undefined} /></Field>
                  <Field name="Completion Time"><AgeCell timestamp={r().completionTime as string | undefined} /></Field>
                  <Field name="Duration"><DurationCell start={r().startTime as string | undefined} end={r().completionTime as string | undefined} /></Field>
                  <Field name="Status"><StatusBadge status={String(r().status)} colors={jobStatusColors} /></Field>
                  <Field name="Reason">{text(condition().reason) || undefined}</Field>
                  <Field name="Message" span={3}>{text(condition().message) || undefined}</Field>
                  <Field name="Parallelism">{n(spec().parallelism)}</Field>
                  <Field name="Backoff Limit">{String(r().backoffLimit)}</Field>
                  <Field name="Completion Mode">{text(spec().completionMode) || undefined}</Field>
                  <Field name="Suspend">{spec().suspend === true ? "Yes" : "No"}</Field>
                  <Field name="Completions">{`${r().succeeded}/${r().completions}`}</Field>
                  <Field name="Failures">
                    <span class={STATUS_TEXT[failuresColor(r().failures as number, r().backoffLimit as number) ?? "muted"]}>{`${r().failures}/${r().backoffLimit}`}</span>
                  </Field>
                </FieldGrid>
                <PodsPanel parentKind="Job" pods={pods} />
              </div>
            )}
          </Show>
        </DetailTabs.Content>
        <DetailTabs.Content name="Logs">
          <WorkloadLogs tabId={props.tabId} objectRef={ref()} pods={pods.list.state.rows} />
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
