import { createSignal, Show, type JSX } from "solid-js";
import { registerShortcut } from "../frame/shortcutsContext";
import { keysLabel } from "../frame/platform";

interface ButtonProps {
  onClick: () => unknown;
  children: JSX.Element;
  tooltip?: string;
  shortcut?: string[];
  disabled?: boolean;
  busy?: boolean;
  class?: string;
}

function Shortcut(props: { keys: string[]; press: () => boolean }) {
  registerShortcut(props.keys, () => props.press());
  return null;
}

// A button whose asynchronous action never runs twice at once; its shortcut
// acts like a click and is swallowed while the button is disabled or busy.
export function Button(props: ButtonProps) {
  const [running, setRunning] = createSignal(false);
  const unavailable = () => props.disabled || props.busy || running();
  const run = () => {
    if (unavailable()) return;
    const result = props.onClick();
    if (result instanceof Promise) {
      setRunning(true);
      void result.finally(() => setRunning(false));
    }
  };
  const title = () => [props.tooltip, props.shortcut && keysLabel(props.shortcut)].filter(Boolean).join(" ");
  return (
    <>
      <Show when={props.shortcut}>{(keys) => <Shortcut keys={keys()} press={() => (run(), true)} />}</Show>
      <button class={props.class} title={title() || undefined} disabled={unavailable()} onClick={run}>
        {props.children}
      </button>
    </>
  );
}
