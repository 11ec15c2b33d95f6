import { For, Show, type JSX } from "solid-js";
import { text, type Json } from "../../kindkit/workloadFields";
import { providerDetails } from "./rollout.fns";

// A metric's card: what it measures and when it passes or fails; the page adds the rest.
export function MetricCard(props: { name: string; aside?: JSX.Element; metric: Json; children?: JSX.Element }) {
  return (
    <div class="flex flex-col gap-1 rounded border border-line p-3 text-sm" data-testid="metric-card" data-metric={props.name}>
      <div class="flex items-baseline gap-2">
        <span class="font-semibold text-strong">{props.name}</span>
        {props.aside}
      </div>
      <For each={providerDetails(props.metric.provider)}>
        {(d) => (
          <div class="flex gap-2 text-xs">
            <Show when={d.label}>
              <span class="text-muted">{d.label}</span>
            </Show>
            <code class="break-all font-mono">{d.value}</code>
          </div>
        )}
      </For>
      <Show when={text(props.metric.successCondition)}>
        <div class="text-xs">{`Success: ${text(props.metric.successCondition)}`}</div>
      </Show>
      <Show when={text(props.metric.failureCondition)}>
        <div class="text-xs">{`Failure: ${text(props.metric.failureCondition)}`}</div>
      </Show>
      {props.children}
    </div>
  );
}

export function ArgChips(props: { chips: string[] }) {
  return (
    <div class="flex flex-wrap gap-1">
      <For each={props.chips}>{(c) => <span class="rounded bg-base-200 px-1.5 py-0.5 font-mono text-xs" data-testid="chip">{c}</span>}</For>
    </div>
  );
}
