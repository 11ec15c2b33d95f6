import { createSignal, For, Show } from "solid-js";
import { Button } from "../components/Button";
import { Modal } from "../components/Modal";
import { notify } from "../command";
import { closeHelmDialog } from "./dialogs";
import { messageOf, uninstallInBackground, uninstallRelease, type ReleaseRef } from "./operations";
import { ReleaseModal } from "./ReleaseModal";

const UNDONE = "This action cannot be undone.";
const danger = "rounded bg-red-600 px-3 py-1 text-sm text-white disabled:opacity-50";

// The danger button of both uninstall dialogs.
function UninstallActions(props: { onConfirm: () => unknown }) {
  return (
    <Button class={danger} onClick={props.onConfirm}>
      Uninstall
    </Button>
  );
}

function UninstallOne(props: { release: ReleaseRef }) {
  const [failure, setFailure] = createSignal<string>();
  // A refusal keeps the dialog open with helm's message.
  const uninstall = async () => {
    setFailure(undefined);
    try {
      await uninstallRelease(props.release);
      notify.success("Success!", `Release ${props.release.name} was uninstalled.`);
      closeHelmDialog();
    } catch (e) {
      setFailure(messageOf(e));
    }
  };
  return (
    <ReleaseModal release={props.release} note={UNDONE} actions={<UninstallActions onConfirm={uninstall} />}>
      <div class="flex flex-col gap-2 text-sm" data-testid="uninstall-dialog">
        <p>{`Are you sure you want to uninstall ${props.release.name}?`}</p>
        <Show when={failure()}>{(f) => <p class="break-words whitespace-pre-wrap text-status-error" data-testid="uninstall-error">{f()}</p>}</Show>
      </div>
    </ReleaseModal>
  );
}

function UninstallMany(props: { releases: ReleaseRef[] }) {
  const uninstall = () => {
    uninstallInBackground(props.releases);
    closeHelmDialog();
  };
  return (
    <Modal title="Uninstall Releases" onClose={closeHelmDialog} note={UNDONE} actions={<UninstallActions onConfirm={uninstall} />}>
      <div class="flex flex-col gap-2 text-sm" data-testid="uninstall-dialog">
        <p>{`Are you sure you want to uninstall these ${props.releases.length} Releases?`}</p>
        <ul class="max-h-48 overflow-auto text-xs">
          <For each={props.releases}>{(r) => <li>{`${r.context} · ${r.namespace}/${r.name}`}</li>}</For>
        </ul>
      </div>
    </Modal>
  );
}

export function UninstallDialog(props: { releases: ReleaseRef[] }) {
  return (
    <Show when={props.releases.length === 1} fallback={<UninstallMany releases={props.releases} />}>
      <UninstallOne release={props.releases[0]} />
    </Show>
  );
}
