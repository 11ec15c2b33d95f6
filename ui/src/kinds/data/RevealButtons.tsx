import { Show } from "solid-js";
import { HoldButton } from "../../compare/HoldButton";
import { CopyButton } from "../../detail/CopyButton";

const REVEAL_HOLD_MS = 1500;

const bar = "rounded border border-line px-2 py-0.5 text-xs hover:bg-base-300";

// "Reveal All" acts only once held for the whole span (from the keyboard the
// values show while Space or Enter stays held); "Hide All" at a click.
export function RevealButtons(props: { revealed: boolean; setRevealed: (on: boolean) => void; onKeyHeld: (held: boolean) => void; copyAll: () => string }) {
  return (
    <span class="flex items-center gap-2">
      <Show
        when={props.revealed}
        fallback={
          <HoldButton holdMs={REVEAL_HOLD_MS} title="Press and hold to reveal every value" onHeld={() => props.setRevealed(true)} onKeyHeld={props.onKeyHeld}>
            Reveal All
          </HoldButton>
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
