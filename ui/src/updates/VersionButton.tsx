import { Show } from "solid-js";
import { useUpdater } from "./updateContext";

// "v" and the running version; with a newer version it pulses and shows the
// notice again, snoozed or not.
export function VersionButton() {
  const updater = useUpdater();
  return (
    <Show when={updater.runningVersion()}>
      {(version) => (
        <button
          type="button"
          class={`relative rounded px-1.5 py-0.5 text-xs text-muted ${updater.nextVersion() ? "hover:bg-soft/10 hover:text-strong" : "cursor-default"}`}
          data-testid="version-button"
          onClick={() => {
            const next = updater.nextVersion();
            if (next) updater.showUpdateNotice(next, true);
          }}
        >
          v{version()}
          <Show when={updater.nextVersion()}>
            <span class="absolute -top-0.5 -right-0.5 h-2 w-2 animate-pulse rounded-full bg-amber-500" data-testid="update-dot" />
          </Show>
        </button>
      )}
    </Show>
  );
}
