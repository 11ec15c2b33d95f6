import { For } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { StatusBadge } from "../../components/StatusBadge";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import type { Condition } from "../../detail/conditions";
import { KindPage } from "../clusterKindPage";
import { metricValues, ScaleTargetLink } from "./cells";
import { ScaleRangeButton } from "../../actions/PageButtons";
import { horizontalPodAutoscalerStatusColors, hpaRange, type HpaMetric } from "./row";

const RESOURCE_NAMES: Record<string, string> = { cpu: "CPU", memory: "Memory" };

export default function HorizontalPodAutoscalerView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion="autoscaling/v2"
      kind="HorizontalPodAutoscaler"
      actions={({ ref, row }) => <ScaleRangeButton object={ref} range={hpaRange(row)} />}
      overview={({ object, row }) => (
        <FieldGrid>
          <Field name="Status">
            <StatusBadge status={String(row.status)} colors={horizontalPodAutoscalerStatusColors} />
          </Field>
          <Field name="Scale Target">
            <ScaleTargetLink row={row} />
          </Field>
          <Field name="Min / Max Pods">{`${row.minPods ?? "-"} / ${row.maxPods ?? "-"}`}</Field>
          <Field name="Current / Desired Replicas">{`${row.replicas ?? "-"} / ${row.desired ?? "-"}`}</Field>
          <Field name="Conditions" span={4}>
            <ConditionsBlock kind="HorizontalPodAutoscaler" conditions={(object.status as { conditions?: Condition[] } | undefined)?.conditions} />
          </Field>
          <SubTitle name="Metrics" />
          <For each={(row.targetsRaw as HpaMetric[]) ?? []} fallback={<span class="text-sm text-muted">-</span>}>
            {(m) => (
              <Field name={`${m.reference} ${(m.resource && RESOURCE_NAMES[m.resource]) || m.metric}`}>{metricValues(m)}</Field>
            )}
          </For>
        </FieldGrid>
      )}
    />
  );
}
