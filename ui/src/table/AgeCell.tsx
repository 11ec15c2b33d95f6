import tippy, { type Instance } from "tippy.js";
import { createRenderEffect, createSignal, on, onCleanup, Show, type Accessor } from "solid-js";
import { agePeriod, ageTooltip, formatAge, useTicker } from "./age";
import { Dash } from "./Muted";

function tooltipContent(timestamp: string): HTMLElement | string {
  const t = ageTooltip(timestamp);
  if (!t) return timestamp;
  const box = document.createElement("div");
  box.className = "flex flex-col gap-0.5 text-xs";
  const line = (label: string | undefined, value: string) => {
    const row = document.createElement("div");
    if (label) {
      const l = document.createElement("span");
      l.className = "mr-2 inline-block w-10 opacity-60";
      l.textContent = label;
      row.append(l);
    }
    row.append(value);
    box.append(row);
  };
  line(undefined, t.date);
  line("Local", t.local);
  line("UTC", t.utc);
  return box;
}

// The age of a creation time, kept current by the window's shared timers.
export function AgeCell(props: { timestamp: string | undefined }) {
  const created = () => (props.timestamp ? Date.parse(props.timestamp) : NaN);
  const [period, setPeriod] = createSignal(agePeriod(Date.now() - created()));
  const [now, setNow] = createSignal<Accessor<number>>(() => Date.now());
  // A running timer may have ticked up to a period ago: never read a time
  // before the moment the cell joined it, or its age would go back.
  createRenderEffect(
    on(period, (p) => {
      const tick = useTicker(p);
      const joined = Date.now();
      setNow(() => () => Math.max(tick(), joined));
    }),
  );
  const age = () => now()() - created();
  createRenderEffect(() => setPeriod(agePeriod(age())));

  let tip: Instance | undefined;
  onCleanup(() => tip?.destroy());
  const showTip = (el: HTMLElement) => {
    if (!props.timestamp) return;
    tip ??= tippy(el, { content: "", placement: "top", delay: [400, 0], showOnCreate: true });
    tip.setContent(tooltipContent(props.timestamp));
  };

  return (
    <Show when={!Number.isNaN(created())} fallback={<Dash />}>
      <span data-age onMouseEnter={(e) => showTip(e.currentTarget)}>
        {formatAge(age())}
      </span>
    </Show>
  );
}
