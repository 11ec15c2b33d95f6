import { createSignal, onCleanup, type JSX } from "solid-js";

export const HOLD_MS = 1500;

// A button that acts only once it has been held down for `holdMs`; a bar
// fills while it is held and letting go early cancels.
export function HoldButton(props: { holdMs?: number; onHeld: () => void; class?: string; children: JSX.Element }) {
  const [holding, setHolding] = createSignal(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const holdMs = () => props.holdMs ?? HOLD_MS;
  const release = () => {
    clearTimeout(timer);
    timer = undefined;
    setHolding(false);
  };
  const press = (e: PointerEvent) => {
    if (e.button !== 0) return;
    release();
    setHolding(true);
    timer = setTimeout(() => {
      release();
      props.onHeld();
    }, holdMs());
  };
  onCleanup(release);
  return (
    <button
      type="button"
      class={`relative overflow-hidden rounded border border-line px-2 py-0.5 text-xs select-none hover:bg-soft/10 ${props.class ?? ""}`}
      data-holding={holding() ? "" : undefined}
      title={`Hold for ${holdMs() / 1000} s`}
      onPointerDown={press}
      onPointerUp={release}
      onPointerLeave={release}
      onPointerCancel={release}
    >
      <span
        class="absolute inset-y-0 left-0 bg-accent/30"
        style={{ width: holding() ? "100%" : "0", transition: holding() ? `width ${holdMs()}ms linear` : "none" }}
        data-testid="hold-bar"
      />
      <span class="relative">{props.children}</span>
    </button>
  );
}
