import { For, Show } from "solid-js";
import { Button } from "../components/Button";
import { Modal } from "../components/Modal";
import { keys } from "../state/keys";
import { persistedValue } from "../state/persisted";
import { closeDebugDialog, debugDialog, type DebugDialog } from "./debugDialogs";
import { DEBUG_PROFILES, DEFAULT_DEBUG_PROFILE, startNodeDebug, startPodDebug } from "./shells";

function ProfileDialog(props: { dialog: DebugDialog }) {
  const d = props.dialog;
  const context = d.kind === "pod" ? d.target.context : d.context;
  const key = d.kind === "pod" ? keys.podDebugProfile(context) : keys.nodeDebugProfile(context);
  const [profile, setProfile] = persistedValue<string>(key, DEFAULT_DEBUG_PROFILE);
  const title = d.kind === "pod" ? `${d.target.namespace ? `${d.target.namespace} / ` : ""}${d.target.podName}` : d.nodeName;
  const subtitle = d.kind === "pod" ? `${context} / Pod` : context;
  const start = async () => {
    if (d.kind === "pod") await startPodDebug(d.target, profile());
    else await startNodeDebug(d.context, d.nodeName, profile());
    closeDebugDialog();
  };
  return (
    <Modal
      title={title}
      subtitle={subtitle}
      onClose={closeDebugDialog}
      actions={<Button onClick={start}>Start Debug</Button>}
    >
      <p class="mb-3 text-sm">Select a debug profile to apply to the debug pod.</p>
      <div class="flex flex-col gap-2" role="radiogroup">
        <For each={DEBUG_PROFILES}>
          {(p) => (
            <label class="flex cursor-pointer items-start gap-2 text-sm">
              <input
                type="radio"
                name="debug-profile"
                value={p.value}
                checked={profile() === p.value}
                onChange={() => setProfile(p.value)}
              />
              <span>
                <span class="font-medium text-strong">{p.value}</span>
                <span class="block text-xs opacity-70">{p.description}</span>
              </span>
            </label>
          )}
        </For>
      </div>
    </Modal>
  );
}

// The pod and node debug dialogs of the window.
export function DebugDialogs() {
  return <Show when={debugDialog()} keyed>{(d) => <ProfileDialog dialog={d} />}</Show>;
}
