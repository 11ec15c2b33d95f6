import { createMemo, Show } from "solid-js";
import { StatusBadge } from "../../components/StatusBadge";
import { DeleteButton } from "../../actions/PageButtons";
import { ActionBar } from "../../detail/ActionBar";
import { BAR_BUTTON } from "../workload/WorkloadActions";
import { YamlTabContent } from "../../detail/pageParts";
import { usePageRef } from "../workload/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import type { TabViewProps } from "../../tabs/views";
import { ChildList } from "../../table/ChildList";
import { kindColumnsDef } from "../../kindkit/kindList";
import { useResourceList } from "../../watch";
import { convertRow } from "../../watch/converters";
import { useResourceObject } from "../../watch/useResourceObject";
import { RelativeTime, ScheduleCell } from "../workload/cells";
import { obj, text } from "../../kindkit/workloadFields";
import { jobRowState } from "../workload/rowStates";
import { ownedRows } from "../workload/ownedRows";
import { jobListColumns, jobMenus } from "../job/JobList";
import "../job/row";
import { cronJobStatusColors } from "./row";
import { setSuspended } from "./suspend";
import { openTrigger } from "./TriggerDialog";

const jobColumns = kindColumnsDef({ apiVersion: "batch/v1", kind: "Job", namespaced: true, columns: jobListColumns });

export default function CronJobView(props: TabViewProps) {
  const ref = usePageRef(() => props.params, "batch/v1", "CronJob");
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const row = createMemo(() => (object.resource ? convertRow(object.resource, undefined) : undefined));
  const uid = () => object.resource?.metadata?.uid;
  const jobs = ownedRows(
    useResourceList("batch/v1", "Job", jobColumns, { contexts: () => [ref().context], namespaces: () => [ref().namespace ?? ""], isSleeping: props.isSleeping }),
    "CronJob",
    uid,
  );
  const spec = () => obj(object.resource?.spec);
  const status = () => obj(object.resource?.status);
  const n = (v: unknown) => (typeof v === "number" ? String(v) : undefined);
  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <Show when={row()}>
        {(r) => (
          <ActionBar tabId={props.tabId}>
            <button type="button" class={BAR_BUTTON} onClick={() => openTrigger(ref())}>Trigger</button>
            <button type="button" class={BAR_BUTTON} onClick={() => void setSuspended(ref(), r().suspend !== true)}>{r().suspend === true ? "Resume" : "Suspend"}</button>
            <DeleteButton object={ref()} />
          </ActionBar>
        )}
      </Show>
      <DetailTabs tabs={["Overview", "YAML", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <Show when={row()}>
            {(r) => (
              <div class="flex flex-col gap-4 p-3" data-testid="overview">
                <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
                <FieldGrid columns={4}>
                  <Field name="Schedule"><ScheduleCell schedule={String(r().schedule)} timeZone={String(r().timeZone)} /></Field>
                  <Field name="Timezone">{String(r().timeZone)}</Field>
                  <Field name="Last Schedule"><RelativeTime time={r().lastScheduleTime as string | undefined} /></Field>
                  <Field name="Last Successful"><RelativeTime time={text(status().lastSuccessfulTime) || undefined} /></Field>
                  <Field name="Suspended"><StatusBadge status={String(r().status)} colors={cronJobStatusColors} /></Field>
                  <Field name="Next Run"><RelativeTime time={r().nextRun as string | undefined} /></Field>
                  <Field name="Concurrency Policy">{text(spec().concurrencyPolicy) || "Allow"}</Field>
                  <Field name="Successful Jobs History Limit">{n(spec().successfulJobsHistoryLimit)}</Field>
                  <Field name="Failed Jobs History Limit">{n(spec().failedJobsHistoryLimit)}</Field>
                </FieldGrid>
                <section class="flex flex-col gap-2" data-testid="jobs-panel">
                  <div class="border-b border-line pb-1 text-sm font-semibold text-strong">Jobs</div>
                  <div class="h-64">
                    <ChildList parentKind="CronJob" apiVersion="batch/v1" kind="Job" list={jobs} columnsDef={jobColumns} rowState={jobRowState} menuActions={jobMenus} />
                  </div>
                </section>
              </div>
            )}
          </Show>
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
