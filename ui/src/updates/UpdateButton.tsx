import { Show } from "solid-js";
import { useUpdater } from "./updateContext";

function progressText(progress: number): string {
  return `${Math.round(progress)}%`;
}

// Starts the update; while a download runs (in any window) it shows how far it got.
export function UpdateButton(props: { class?: string }) {
  const updater = useUpdater();
  const progress = () => updater.downloadProgress();
  return (
    <button
      type="button"
      class={props.class ?? "rounded bg-accent px-3 py-1 text-sm font-medium text-white disabled:opacity-60"}
      disabled={progress() !== null}
      onClick={() => void updater.startUpdate()}
    >
      <Show when={progress() !== null} fallback="Update Now">
        {progressText(progress()!)}
      </Show>
    </button>
  );
}
