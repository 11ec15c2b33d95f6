import { createMemo, Show, type Component, type JSX } from "solid-js";
import { YamlTabContent } from "../../detail/pageParts";
import { usePageRef } from "./pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { ConditionsBlock, Field, FieldGrid } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import { SchedulingSection } from "../../detail/SchedulingSection";
import type { Condition } from "../../detail/conditions";
import type { TabViewProps } from "../../tabs/views";
import { StatusBadge } from "../../components/StatusBadge";
import type { LabelSelector, WatchedObject } from "../../watch";
import { convertRow } from "../../watch/converters";
import { refreshTogether } from "../../metrics/refresh";
import { useResourceObject } from "../../watch/useResourceObject";
import { obj, text } from "../../kindkit/workloadFields";
import { PodsPanel, useWorkloadPods } from "./WorkloadPods";
import { RevisionsPanel, useRevisions } from "./Revisions";
import { TemplatePanel } from "./TemplatePanel";
import { WorkloadLogs } from "./WorkloadLogs";
import { WorkloadActions } from "./WorkloadActions";
import { replicaStatusColors } from "../replicaStatus";

interface WorkloadPageSpec {
  kind: "Deployment" | "ReplicaSet" | "StatefulSet" | "DaemonSet";
  revisions: boolean;
  strategy?: "strategy" | "updateStrategy";
  conditions: boolean;
}

function strategyText(strategy: unknown): string | undefined {
  const s = obj(strategy);
  const type = text(s.type);
  if (!type) return undefined;
  const rolling = obj(s.rollingUpdate);
  if (type !== "RollingUpdate" || (rolling.maxSurge === undefined && rolling.maxUnavailable === undefined)) return type;
  return `${type} (surge: ${rolling.maxSurge ?? "-"}, unavailable: ${rolling.maxUnavailable ?? "-"})`;
}

const selectorOf = (object: WatchedObject | undefined): LabelSelector | undefined => {
  const s = obj(object?.spec).selector;
  return s && typeof s === "object" ? (s as LabelSelector) : undefined;
};

// The page of a pod-owning controller: its settings, template, pods, revisions and logs.
export function workloadView(spec: WorkloadPageSpec): Component<TabViewProps> {
  return (props) => {
    const ref = usePageRef(() => props.params, "apps/v1", spec.kind);
    const object = useResourceObject(ref, { isSleeping: props.isSleeping });
    const row = createMemo(() => (object.resource ? convertRow(object.resource, undefined) : undefined));
    const pods = useWorkloadPods(ref, () => selectorOf(object.resource), true, props.isSleeping);
    const revisions = spec.revisions ? useRevisions(ref, () => object.resource?.metadata?.uid, props.isSleeping) : undefined;
    const refreshMetrics = refreshTogether(object.refreshMetrics, pods.list.refreshMetrics);
    const podSpec = () => obj(obj(object.resource?.spec).template).spec;
    const tabs = ["Overview", ...(spec.revisions ? ["Revisions"] : []), "Logs", "YAML", { name: "Events" }];
    const overview = (o: WatchedObject): JSX.Element => (
      <div class="flex flex-col gap-4 p-3" data-testid="overview">
        <MetadataPanel objectRef={ref()} metadata={o.metadata} />
        <FieldGrid columns={4}>
          <Field name="Status">
            <Show when={row()?.status as string | undefined}>{(status) => <StatusBadge status={status()} colors={replicaStatusColors} />}</Show>
          </Field>
          <Show when={spec.strategy}>
            {(key) => (
              <Field name="Deployment Strategy" span={3}>
                {strategyText(obj(o.spec)[key()])}
              </Field>
            )}
          </Show>
          <Show when={spec.conditions}>
            <Field name="Conditions" span={4}>
              <ConditionsBlock kind={spec.kind} conditions={obj(o.status).conditions as Condition[] | undefined} />
            </Field>
          </Show>
        </FieldGrid>
        <SchedulingSection podSpec={podSpec()} />
        <TemplatePanel object={o} templatePath="/spec/template" podSpec={podSpec()} pods={pods.list.state.rows} />
        <PodsPanel parentKind={spec.kind} pods={pods} summary={row()} />
      </div>
    );
    return (
      <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} refreshMetrics={refreshMetrics} restart={() => object.restart()}>
        <Show when={object.resource}>
          <WorkloadActions tabId={props.tabId} objectRef={ref()} scalable={spec.kind !== "DaemonSet"} desired={Number(row()?.desired ?? 0)} />
        </Show>
        <DetailTabs tabs={tabs}>
          <DetailTabs.Content name="Overview">
            <Show when={object.resource}>{(o) => overview(o())}</Show>
          </DetailTabs.Content>
          <Show when={revisions}>
            {(r) => (
              <DetailTabs.Content name="Revisions">
                <RevisionsPanel owner={ref()} revisions={r()} />
              </DetailTabs.Content>
            )}
          </Show>
          <DetailTabs.Content name="Logs">
            <WorkloadLogs tabId={props.tabId} objectRef={ref()} pods={pods.list.state.rows} />
          </DetailTabs.Content>
          <YamlTabContent object={object.resource} />
        </DetailTabs>
      </DetailFrame>
    );
  };
}
