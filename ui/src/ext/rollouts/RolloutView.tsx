import { createMemo, Show, type JSX } from "solid-js";
import { YamlTabContent } from "../../detail/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { ConditionsBlock, Field, FieldGrid } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import { ObjectLink } from "../../detail/ObjectLink";
import { SchedulingSection } from "../../detail/SchedulingSection";
import type { Condition } from "../../detail/conditions";
import type { TabViewProps } from "../../tabs/views";
import { StatusBadge } from "../../components/StatusBadge";
import { obj, stringMap, text, type Json } from "../../kindkit/workloadFields";
import { usePageRef } from "../../kinds/workload/pageParts";
import { TemplatePanel } from "../../kinds/workload/TemplatePanel";
import { WorkloadActions } from "../../kinds/workload/WorkloadActions";
import { WorkloadLogs } from "../../kinds/workload/WorkloadLogs";
import { useWorkloadPods } from "../../kinds/workload/WorkloadPods";
import { refreshTogether } from "../../metrics/refresh";
import { convertRowOf } from "../../kinds/rowOf";
import type { LabelSelector, ObjectRef, Row, WatchedObject } from "../../watch";
import { useResourceObject } from "../../watch/useResourceObject";
import { AnalysisSummary } from "./AnalysisSummary";
import { CanarySteps } from "./CanarySteps";
import { ChangesPanel } from "./ChangesPanel";
import { RolloutPods } from "./RolloutPods";
import { canarySteps, rolloutPhaseColors } from "./rollout.fns";
import { ROLLOUTS_API } from "./rollout.row";

const HASH_LABEL = "rollouts-pod-template-hash";

// The rollout's selector narrowed to one revision's pods; none without a hash.
function revisionSelector(spec: Json, hash: string): LabelSelector | undefined {
  if (!hash) return undefined;
  const selector = obj(spec.selector);
  const expressions = selector.matchExpressions as LabelSelector["matchExpressions"];
  return { matchLabels: { ...stringMap(selector.matchLabels), [HASH_LABEL]: hash }, ...(expressions ? { matchExpressions: expressions } : {}) };
}

const serviceLink = (ref: ObjectRef, name: string) => <ObjectLink to={{ context: ref.context, apiVersion: "v1", kind: "Service", namespace: ref.namespace, name }} />;

function StrategyFields(props: { objectRef: ObjectRef; spec: Json }) {
  const strategy = () => obj(props.spec.strategy);
  const canary = () => obj(strategy().canary);
  const blueGreen = () => obj(strategy().blueGreen);
  const set = (v: unknown) => v !== undefined && v !== null && v !== "";
  return (
    <>
      <Show when={set(canary().maxSurge)}>
        <Field name="Max Surge">{String(canary().maxSurge)}</Field>
      </Show>
      <Show when={set(canary().maxUnavailable)}>
        <Field name="Max Unavailable">{String(canary().maxUnavailable)}</Field>
      </Show>
      <Show when={text(blueGreen().activeService)}>{(name) => <Field name="Active Service">{serviceLink(props.objectRef, name())}</Field>}</Show>
      <Show when={text(blueGreen().previewService)}>{(name) => <Field name="Preview Service">{serviceLink(props.objectRef, name())}</Field>}</Show>
    </>
  );
}

export default function RolloutView(props: TabViewProps) {
  const ref = usePageRef(() => props.params, ROLLOUTS_API, "Rollout");
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const row = createMemo((): Row | undefined => (object.resource ? convertRowOf(object.resource) : undefined));
  const spec = () => obj(object.resource?.spec);
  const status = () => obj(object.resource?.status);
  const phase = () => text(status().phase);
  const stableHash = () => text(status().stableRS);
  const newHash = () => text(status().currentPodHash);
  const blueGreen = () => row()?.strategy === "BlueGreen";
  const newRevision = () => newHash() !== "" && stableHash() !== "" && newHash() !== stableHash();
  const stable = useWorkloadPods(ref, () => revisionSelector(spec(), stableHash()), true, props.isSleeping);
  // With one revision the new pods are the stable ones: no second watch of them.
  const next = useWorkloadPods(ref, () => (newRevision() ? revisionSelector(spec(), newHash()) : undefined), true, props.isSleeping);
  const inProgress = () => newRevision() && phase() !== "Degraded";
  const showChanges = () => newRevision() && ["Progressing", "Paused", "Degraded"].includes(phase());
  const allPods = createMemo(() => {
    const seen = new Set<string>();
    return [...next.list.state.rows, ...stable.list.state.rows].filter((r) => !seen.has(r.name) && seen.add(r.name));
  });
  const refreshMetrics = refreshTogether(object.refreshMetrics, stable.list.refreshMetrics, next.list.refreshMetrics);
  const podSpec = () => obj(spec().template).spec;
  const degradedRun = () => (phase() === "Degraded" ? text(obj(obj(status().canary).currentStepAnalysisRunStatus).name) : "");

  const overview = (o: WatchedObject): JSX.Element => (
    <div class="flex flex-col gap-4 p-3" data-testid="overview">
      <MetadataPanel objectRef={ref()} metadata={o.metadata} />
      <FieldGrid columns={4}>
        <Field name="Strategy">{String(row()?.strategy ?? "")}</Field>
        <Field name="Phase">
          <Show when={phase()}>{(p) => <StatusBadge status={p()} colors={rolloutPhaseColors} />}</Show>
        </Field>
        <StrategyFields objectRef={ref()} spec={spec()} />
        <Field name="Conditions" span={4}>
          <ConditionsBlock kind="Rollout" conditions={status().conditions as Condition[] | undefined} />
        </Field>
        <Show when={degradedRun()}>
          {(name) => (
            <Field name="Current Analysis Run" span={4}>
              <AnalysisSummary context={ref().context} namespace={ref().namespace ?? ""} name={name()} isSleeping={props.isSleeping} />
            </Field>
          )}
        </Show>
      </FieldGrid>
      <SchedulingSection podSpec={podSpec()} />
      <Show when={showChanges()}>
        <ChangesPanel rollout={ref()} stableHash={stableHash()} newHash={newHash()} blueGreen={blueGreen()} isSleeping={props.isSleeping} />
      </Show>
      <div class="grid gap-4 xl:grid-cols-[2fr_1fr]">
        <TemplatePanel object={o} templatePath="/spec/template" podSpec={podSpec()} pods={allPods()} />
        <Show when={canarySteps(spec()).length > 0}>
          <CanarySteps rollout={ref()} steps={canarySteps(spec())} status={status()} isSleeping={props.isSleeping} />
        </Show>
      </div>
      <Show when={row()}>{(r) => <RolloutPods context={ref().context} row={r()} stable={stable} next={next} inProgress={inProgress()} blueGreen={blueGreen()} />}</Show>
    </div>
  );

  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} refreshMetrics={refreshMetrics} restart={() => object.restart()}>
      <Show when={object.resource}>
        <WorkloadActions tabId={props.tabId} objectRef={ref()} scalable={true} desired={Number(row()?.desired ?? 1)} />
      </Show>
      <DetailTabs tabs={["Overview", "Logs", "YAML", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <Show when={object.resource}>{(o) => overview(o())}</Show>
        </DetailTabs.Content>
        <DetailTabs.Content name="Logs">
          <WorkloadLogs tabId={props.tabId} objectRef={ref()} pods={allPods()} />
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
