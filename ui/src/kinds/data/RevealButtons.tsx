import { createSignal, onCleanup, Show } from "solid-js";
import { CopyButton } from "../../detail/DetailFrame";

export const REVEAL_HOLD_MS = 1500;

const bar = "rounded border border-line px-2 py-0.5 text-xs hover:bg-base-300";

// "Reveal All" acts only once held for the whole span; "Hide All" at a click.
export function RevealButtons(props: { revealed: boolean; setRevealed: (on: boolean) => void; copyAll: () => string }) {
  const [holding, setHolding] = createSignal(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const release = () => {
    clearTimeout(timer);
    setHolding(false);
  };
  onCleanup(release);
  const press = () => {
    release();
    setHolding(true);
    timer = setTimeout(() => {
      setHolding(false);
      props.setRevealed(true);
    }, REVEAL_HOLD_MS);
  };
  return (
    <span class="flex items-center gap-2">
      <Show
        when={props.revealed}
        fallback={
          <button
            class={`${bar} relative overflow-hidden`}
            title="Press and hold to reveal every value"
            onPointerDown={press}
            onPointerUp={release}
            onPointerLeave={release}
            data-holding={holding() ? "true" : undefined}
          >
            <span class={`absolute inset-y-0 left-0 bg-accent/30 ${holding() ? "w-full transition-[width] ease-linear" : "w-0"}`} style={holding() ? { "transition-duration": `${REVEAL_HOLD_MS}ms` } : undefined} />
            <span class="relative">Reveal All</span>
          </button>
        }
      >
        <button class={bar} onClick={() => props.setRevealed(false)}>Hide All</button>
        <span class={`${bar} flex items-center gap-1`}>
          <CopyButton text={props.copyAll()} tooltip="Copy All" />
          <span>Copy All</span>
        </span>
      </Show>
    </span>
  );
}
