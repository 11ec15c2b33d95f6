import { For, Show } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { ObjectLink } from "../../detail/ObjectLink";
import { obj, text } from "../../kindkit/workloadFields";
import { useResourceObject } from "../../watch/useResourceObject";
import type { ObjectRef } from "../../watch";
import { analysisPhaseColors, metricTallies } from "./rollout.fns";
import { ROLLOUTS_API } from "./rollout.row";

// A link to an analysis run, its metrics' successes against what they need, and its result.
export function AnalysisSummary(props: { context: string; namespace: string; name: string; isSleeping?: () => boolean }) {
  const ref = (): ObjectRef => ({ context: props.context, apiVersion: ROLLOUTS_API, kind: "AnalysisRun", namespace: props.namespace, name: props.name });
  const run = useResourceObject(ref, { isSleeping: props.isSleeping });
  const phase = () => text(obj(run.resource?.status).phase) || "Pending";
  return (
    <div class="flex flex-col gap-0.5 text-xs" data-testid="analysis-summary">
      <ObjectLink to={ref()} />
      <For each={run.resource ? metricTallies(run.resource) : []}>
        {(t) => (
          <span data-testid="metric-tally">
            {`- ${t.name} `}
            <span class={STATUS_TEXT[t.color]} data-status-color={t.color}>{`${t.successful}/${t.expected}`}</span>
          </span>
        )}
      </For>
      <Show when={run.resource}>
        <span>
          {"Result: "}
          <span class={STATUS_TEXT[analysisPhaseColors(phase())]} data-status-color={analysisPhaseColors(phase())}>
            {phase()}
          </span>
        </span>
      </Show>
    </div>
  );
}
