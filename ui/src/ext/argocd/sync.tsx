import { IconRefresh } from "@tabler/icons-solidjs";
import { createSignal, Show } from "solid-js";
import { Checkbox, PrimaryButton } from "../../actions/DialogParts";
import { dialogSubtitle, dialogTitle } from "../../actions/texts";
import { notify } from "../../command/notify";
import { Modal } from "../../components/Modal";
import { mountAtRoot } from "../../components/rootDialogs";
import { patchObject } from "../../command";
import type { MenuItem } from "../../menus/entries";
import type { ObjectRef } from "../../watch/types";

const [syncing, setSyncing] = createSignal<ObjectRef>();

export const openSync = (ref: ObjectRef) => setSyncing(ref);

// The operation the controller picks up from the object and runs.
const syncBody = (prune: boolean): string =>
  JSON.stringify({ operation: { initiatedBy: { username: "Tessaryn" }, sync: prune ? { prune: true } : {} } });

export const SyncEntry = (ref: ObjectRef): MenuItem => ({ label: "Sync", icon: IconRefresh, shortcut: ["S"], onSelect: () => openSync(ref) });

// A rejected patch leaves the dialog open with "Sync" usable again; the
// failure itself goes on to the window's failure notice.
function SyncDialog(props: { application: ObjectRef }) {
  const [prune, setPrune] = createSignal(false);
  const close = () => setSyncing(undefined);
  const confirm = async () => {
    await patchObject(props.application, syncBody(prune()));
    notify.success("Sync Requested", "The sync operation should start shortly.");
    close();
  };
  return (
    <Modal
      title={dialogTitle(props.application)}
      subtitle={dialogSubtitle(props.application)}
      onClose={close}
      note="Do you want to continue?"
      actions={<PrimaryButton onClick={confirm}>Sync</PrimaryButton>}
    >
      <div class="flex flex-col gap-3 text-sm">
        <p>Sync this application to the target revision of its source.</p>
        <Checkbox
          label="Prune"
          explanation="Delete resources that are managed by this application but no longer defined in its source."
          checked={prune()}
          onChange={setPrune}
        />
      </div>
    </Modal>
  );
}

export function SyncDialogs() {
  return <Show when={syncing()} keyed>{(ref) => <SyncDialog application={ref} />}</Show>;
}

mountAtRoot(SyncDialogs);
