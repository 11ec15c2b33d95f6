import { createSignal, onCleanup, type JSX } from "solid-js";

const HOLD_MS = 1500;

const HOLD_KEYS = new Set([" ", "Enter"]);

// A button that acts only once it has been held down for `holdMs`; a bar
// fills while it is held and letting go early cancels. From the keyboard the
// focused button is held with Space or Enter: once the span is over, onKeyHeld
// gets true, and false when the key is let go (or the focus leaves); without
// onKeyHeld a key hold acts as a pointer hold does.
export function HoldButton(props: {
  holdMs?: number;
  onHeld: () => void;
  onKeyHeld?: (held: boolean) => void;
  class?: string;
  title?: string;
  children: JSX.Element;
}) {
  const [holding, setHolding] = createSignal(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  // When the pointer went down (the event's own time), and what its hold does.
  let pressedAt = 0;
  let onDone: (() => void) | undefined;
  const [keyHeld, setKeyHeld] = createSignal(false);
  let key: string | undefined;
  const holdMs = () => props.holdMs ?? HOLD_MS;
  const cancel = () => {
    clearTimeout(timer);
    timer = undefined;
    onDone = undefined;
    setHolding(false);
  };
  const finish = () => {
    const done = onDone;
    cancel();
    done?.();
  };
  const start = (done: () => void) => {
    cancel();
    setHolding(true);
    onDone = done;
    timer = setTimeout(finish, holdMs());
  };
  const press = (e: PointerEvent) => {
    if (e.button !== 0) return;
    pressedAt = e.timeStamp;
    start(() => props.onHeld());
  };
  // A busy page may take a release before the hold's timer: what counts is
  // how long the pointer was down, by the events' own times.
  const release = (e: PointerEvent) => {
    if (timer !== undefined && e.timeStamp - pressedAt >= holdMs()) finish();
    else cancel();
  };
  const letGoKey = () => {
    if (key === undefined) return;
    key = undefined;
    cancel();
    if (keyHeld()) {
      setKeyHeld(false);
      props.onKeyHeld?.(false);
    }
  };
  const keyDown = (e: KeyboardEvent) => {
    if (!HOLD_KEYS.has(e.key) || e.ctrlKey || e.metaKey || e.altKey) return;
    // The key is the button's: neither its own click (Enter at once, Space on
    // release) nor a shortcut of the page.
    e.preventDefault();
    e.stopPropagation();
    if (e.repeat || key !== undefined) return;
    key = e.key;
    start(() => {
      if (!props.onKeyHeld) return props.onHeld();
      setKeyHeld(true);
      props.onKeyHeld(true);
    });
  };
  const keyUp = (e: KeyboardEvent) => {
    if (e.key !== key) return;
    e.preventDefault();
    e.stopPropagation();
    letGoKey();
  };
  onCleanup(() => {
    cancel();
    if (keyHeld()) props.onKeyHeld?.(false);
  });
  return (
    <button
      type="button"
      class={`relative overflow-hidden rounded border border-line px-2 py-0.5 text-xs select-none hover:bg-soft/10 focus-visible:outline focus-visible:outline-1 focus-visible:outline-accent ${props.class ?? ""}`}
      data-holding={holding() ? "" : undefined}
      aria-pressed={keyHeld() ? "true" : undefined}
      title={props.title ?? `Hold for ${holdMs() / 1000} s (pointer, Space or Enter)`}
      onPointerDown={press}
      onPointerUp={release}
      onPointerLeave={cancel}
      onPointerCancel={cancel}
      on:keydown={keyDown}
      on:keyup={keyUp}
      onBlur={letGoKey}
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
