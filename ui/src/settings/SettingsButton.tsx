import { IconSettings } from "@tabler/icons-solidjs";
import { openSettings } from "./tabs";

// The gear button of top bars.
export function SettingsButton(props: { class?: string }) {
  return (
    <button
      type="button"
      class={props.class ?? "rounded p-1 text-muted hover:bg-base-200 hover:text-strong"}
      title="Settings"
      aria-label="Settings"
      onClick={() => openSettings()}
    >
      <IconSettings size={16} />
    </button>
  );
}
