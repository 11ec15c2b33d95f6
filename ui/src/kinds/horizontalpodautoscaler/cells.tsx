import { For, Show } from "solid-js";
import { ObjectLink } from "../../detail/ObjectLink";
import type { Row } from "../../watch";
import type { KindColumn } from "../../kindkit/cells";
import type { HpaMetric } from "./row";

const UNKNOWN = "<unknown>";
export const metricValues = (m: HpaMetric) => `${m.current ?? UNKNOWN} / ${m.target ?? UNKNOWN}`;

export const metricsColumn: KindColumn = (key) => ({
  title: "Metric: Current / Target",
  width: "14rem",
  lines: true,
  display: (row: Row) => (
    <div class="flex flex-col">
      <For each={(row[key] as HpaMetric[] | undefined) ?? []} fallback={<span class="text-muted">-</span>}>
        {(m) => (
          <span class="truncate">
            <span class="text-muted">{`${m.reference} ${m.metric}`}</span> {metricValues(m)}
          </span>
        )}
      </For>
    </div>
  ),
});

export const minMaxColumn: KindColumn = () => ({
  title: "Min/Max Pods",
  display: (row: Row) => <span class="tabular-nums">{`${row.minPods ?? "-"} / ${row.maxPods ?? "-"}`}</span>,
});

interface TargetRef {
  apiVersion?: string;
  kind?: string;
  name?: string;
}

export function ScaleTargetLink(props: { row: Row }) {
  const ref = () => props.row.targetRefRaw as TargetRef | undefined;
  return (
    <Show when={ref()?.kind && ref()?.name} fallback={<span class="text-muted">-</span>}>
      <ObjectLink
        to={{ context: props.row.context, apiVersion: ref()!.apiVersion ?? "apps/v1", kind: ref()!.kind!, namespace: props.row.namespace, name: ref()!.name! }}
        text={String(props.row.targetRef)}
      />
    </Show>
  );
}

export const targetRefColumn: KindColumn = () => ({
  title: "Target Ref",
  width: "18rem",
  filterable: true,
  display: (row: Row) => <ScaleTargetLink row={row} />,
});
