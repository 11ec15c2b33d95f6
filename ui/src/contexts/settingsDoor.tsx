import { createSignal, Show } from "solid-js";
import { Modal } from "../components/Modal";
import { KubeconfigSettings } from "./KubeconfigSettings";

// The window's way into the settings dialog, for the picker's buttons. It
// shows the Kubeconfig tab's content in a dialog of its own until the
// settings dialog takes over this door.
const [openTab, setOpenTab] = createSignal<string>();

export function openSettings(tab = "general"): void {
  setOpenTab(tab);
}

export function closeSettings(): void {
  setOpenTab(undefined);
}

export function SettingsDoor() {
  return (
    <Show when={openTab() === "kubeconfig"}>
      <Modal title="Preferences" size="xl" onClose={closeSettings}>
        <div class="max-h-[70vh] overflow-y-auto pr-1">
          <KubeconfigSettings />
        </div>
      </Modal>
    </Show>
  );
}
