import { Show } from "solid-js";
import { Quantity } from "./QuantityText";
import type { Resource } from "./quantity";
import { BAR_FILL, progressColor, progressWidth, usageBarModel } from "./usageBar";

interface UsageBarProps {
  current: number;
  requests?: number;
  limit?: number;
  resource: Resource;
  label?: boolean;
  percentage?: boolean;
}

// Usage against requests and limit: the whole width is the limit; with
// requests only they sit at 80 % and the dotted rest stands for no limit.
export function UsageBar(props: UsageBarProps) {
  const model = () => usageBarModel(props);
  return (
    <div class="flex min-w-0 flex-1 items-center gap-1.5" data-testid="usage-bar" data-color={model().color}>
      <Show when={props.label}>
        <Quantity resource={props.resource} amount={props.current} class="w-11 shrink-0 text-right" />
      </Show>
      <div class="relative h-1.5 min-w-6 flex-1 overflow-hidden rounded-sm bg-soft/15">
        <Show when={model().dotted}>
          <div class="absolute inset-y-0 right-0 w-1/5 bg-[radial-gradient(circle,var(--color-muted)_0.5px,transparent_1px)] bg-[length:3px_3px] opacity-70" data-dotted />
        </Show>
        <div class={`absolute inset-y-0 left-0 rounded-sm ${BAR_FILL[model().color]}`} style={{ width: `${model().filled}%` }} data-fill />
        <Show when={model().marker}>
          {(at) => <div class="absolute inset-y-0 w-px bg-strong/70" style={{ left: `${at()}%` }} data-marker />}
        </Show>
      </div>
      <Show when={props.percentage}>
        <span class="w-8 shrink-0 text-right tabular-nums text-muted">{model().percent}%</span>
      </Show>
    </div>
  );
}

// A thin bar of current against total, red from 90 %, amber from 80 %.
export function SmallProgress(props: { current: number; total: number; before?: string; after?: string }) {
  return (
    <div class="flex items-center gap-1.5" data-testid="small-progress" data-color={progressColor(props.current, props.total)}>
      <Show when={props.before}>
        <span>{props.before}</span>
      </Show>
      <div class="relative h-1 w-16 overflow-hidden rounded-sm bg-soft/20">
        <div class={`absolute inset-y-0 left-0 ${BAR_FILL[progressColor(props.current, props.total)]}`} style={{ width: `${progressWidth(props.current, props.total)}%` }} />
      </div>
      <Show when={props.after}>
        <span class="tabular-nums">{props.after}</span>
      </Show>
    </div>
  );
}
