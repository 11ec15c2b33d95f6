import { createSignal, onCleanup, Show } from "solid-js";
import { CheckIcon, CopyIcon } from "../components/icons";
import { writeClipboardText } from "../ipc/clipboard";

const COPIED_MARK_MS = 2000;

// Copies its text; a check mark stands in for the copy icon for a moment after.
export function CopyButton(props: { text: string; tooltip?: string }) {
  const [copied, setCopied] = createSignal(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(timer));
  const copy = async () => {
    await writeClipboardText(props.text);
    setCopied(true);
    clearTimeout(timer);
    timer = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  };
  return (
    <button class="text-muted hover:text-strong" title={props.tooltip ?? "Copy"} aria-label={props.tooltip ?? "Copy"} data-copied={copied() ? "true" : undefined} onClick={() => void copy().catch(() => {})}>
      <Show when={copied()} fallback={<CopyIcon class="h-3.5 w-3.5" />}>
        <CheckIcon class="h-3.5 w-3.5 text-status-success" />
      </Show>
    </button>
  );
}
