import { onMount } from "solid-js";
import { registerShortcut } from "../frame/shortcutsContext";
import { changeDirection, replicaCount, replicaKeyStep, stepReplicas } from "./scale";
import { replicasWord } from "./texts";

// The number between "−" and "+"; the keys of `replicaKeyStep` step it, in the field and outside it.
export function ReplicaControl(props: { value: number; onChange: (n: number) => void }) {
  let input!: HTMLInputElement;
  const step = (by: 1 | -1) => props.onChange(stepReplicas(props.value, by));
  for (const key of ["+", "="]) {
    registerShortcut([key], () => step(1));
    registerShortcut(["Shift", key], () => step(1));
  }
  registerShortcut(["-"], () => step(-1));
  onMount(() => {
    input.focus();
    input.select();
  });
  const button = "h-8 w-8 rounded border border-line text-base hover:bg-soft/10 disabled:opacity-40";
  return (
    <div class="flex items-center gap-2">
      <button type="button" class={button} title="Decrease (-)" aria-label="Decrease" disabled={props.value <= 0} onClick={() => step(-1)}>
        −
      </button>
      <input
        ref={input}
        type="number"
        min="0"
        aria-label="Replicas"
        class="h-8 w-24 rounded border border-line bg-base-100 px-2 text-center text-sm"
        value={props.value}
        onInput={(e) => props.onChange(replicaCount(e.currentTarget.value))}
        onKeyDown={(e) => {
          const by = replicaKeyStep(e.key);
          if (by === undefined || e.ctrlKey || e.metaKey || e.altKey) return;
          e.preventDefault();
          step(by);
        }}
      />
      <button type="button" class={button} title="Increase (+)" aria-label="Increase" onClick={() => step(1)}>
        +
      </button>
    </div>
  );
}

// "3 → 5 replicas", the new count coloured by the way it goes.
export function ReplicaChange(props: { current: number; next: number; unit?: boolean }) {
  const colour = () => {
    const d = changeDirection(props.current, props.next);
    return d === "higher" ? "text-status-success" : d === "lower" ? "text-status-error" : "";
  };
  return (
    <span class={props.unit === false ? undefined : "text-sm font-semibold"} data-testid="replica-change">
      {props.current} → <span class={colour()}>{props.next}</span>
      {props.unit === false ? "" : ` ${replicasWord(props.next)}`}
    </span>
  );
}
