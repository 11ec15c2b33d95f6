import { For, Show } from "solid-js";
import { StatusBadge } from "../../components/StatusBadge";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import type { TabViewProps } from "../../tabs/views";
import { KindPage } from "../../kindkit/KindPage";
import { list, obj, text, type Json } from "../../kindkit/workloadFields";
import { AgeCell } from "../../table/AgeCell";
import { Dash } from "../../table/Muted";
import type { ObjectRef, WatchedObject } from "../../watch";
import { ArgChips, MetricCard } from "./MetricCard";
import { analysisPhaseColors, argChip, leafText, measurementMs } from "./rollout.fns";
import { ROLLOUTS_API } from "./rollout.row";

const Time = (props: { at: unknown }) => (text(props.at) ? <AgeCell timestamp={text(props.at)} /> : <Dash />);

// The template a run was made from, when it names one.
function templateTarget(run: WatchedObject, ref: ObjectRef) {
  const t = obj(obj(run.spec).templateRef);
  const name = text(t.name);
  if (!name) return undefined;
  if (t.clusterScope === true) return { context: ref.context, apiVersion: ROLLOUTS_API, kind: "ClusterAnalysisTemplate", name };
  return { context: ref.context, apiVersion: ROLLOUTS_API, kind: "AnalysisTemplate", namespace: text(t.namespace) || ref.namespace, name };
}

function Measurement(props: { m: Json }) {
  const phase = () => text(props.m.phase);
  return (
    <div class="flex flex-wrap items-baseline gap-2 text-xs" data-testid="measurement">
      <span>-</span>
      <Show when={phase()}>{(p) => <StatusBadge status={p()} colors={analysisPhaseColors} />}</Show>
      <Show when={text(props.m.startedAt)}>
        <span class="text-muted">{`Started ${text(props.m.startedAt)}`}</span>
      </Show>
      <Show when={measurementMs(props.m) !== undefined}>
        <span class="text-muted">{`(${measurementMs(props.m)} ms)`}</span>
      </Show>
      <Show when={text(props.m.message)}>
        <span>{text(props.m.message)}</span>
      </Show>
      <Show when={props.m.value !== undefined}>
        <code class="font-mono">{leafText(props.m.value)}</code>
      </Show>
    </div>
  );
}

export default function AnalysisRunView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion={ROLLOUTS_API}
      kind="AnalysisRun"
      deletable
      overview={(o, ref) => {
        const status = () => obj(o().status);
        const spec = () => obj(o().spec);
        const phase = () => text(status().phase) || "Pending";
        const metrics = () => new Map(list(spec().metrics).map((m) => [text(obj(m).name), obj(m)] as const));
        return (
          <FieldGrid columns={4}>
            <Field name="Phase">
              <StatusBadge status={phase()} colors={analysisPhaseColors} />
            </Field>
            <Field name="Started At">
              <Time at={status().startedAt} />
            </Field>
            <Field name="Completed At">
              <Time at={status().completedAt} />
            </Field>
            <Show when={templateTarget(o(), ref)}>
              {(to) => (
                <Field name="Template">
                  <ObjectLink to={to()} />
                </Field>
              )}
            </Show>
            <Show when={list(spec().args).length > 0}>
              <Field name="Args" span={4}>
                <ArgChips chips={list(spec().args).map(argChip)} />
              </Field>
            </Show>
            <Show when={text(status().message)}>
              <Field name="Message" span={4}>
                {text(status().message)}
              </Field>
            </Show>
            <SubTitle name="Metrics" />
            <div class="col-span-full grid gap-3 xl:grid-cols-2">
              <For each={list(status().metricResults).map(obj)}>
                {(r) => (
                  <MetricCard
                    name={text(r.name) || "Unnamed metric"}
                    metric={metrics().get(text(r.name)) ?? {}}
                    aside={<StatusBadge status={text(r.phase) || "Pending"} colors={analysisPhaseColors} />}
                  >
                    <For each={list(r.measurements).map(obj)}>{(m) => <Measurement m={m} />}</For>
                  </MetricCard>
                )}
              </For>
            </div>
          </FieldGrid>
        );
      }}
    />
  );
}
