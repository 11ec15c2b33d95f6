import { IconAdjustments } from "@tabler/icons-solidjs";
import { createSignal, For } from "solid-js";
import { ObjectDialog, PrimaryButton } from "../../actions/DialogParts";
import { closeActionDialog, openActionDialog } from "../../actions/dialogs";
import { notify } from "../../command/notify";
import { patchObject } from "../../command";
import type { MenuItem } from "../../menus/entries";
import type { ObjectRef } from "../../watch/types";
import { UPDATE_MODES } from "./row";

const updateModeBody = (mode: string): string => JSON.stringify({ spec: { updatePolicy: { updateMode: mode } } });

// The five update modes, one chosen; Confirm sends the change of mode. A
// refused patch reaches the window's handler and the dialog stays open.
function UpdateModeDialog(props: { object: ObjectRef; mode: string }) {
  const [chosen, setChosen] = createSignal(props.mode);
  const confirm = async () => {
    const mode = chosen();
    await patchObject(props.object, updateModeBody(mode));
    const { kind, namespace, name } = props.object;
    notify.success("Success!", `${kind} ${namespace ?? ""}/${name} update mode set to ${mode}.`);
    closeActionDialog();
  };
  return (
    <ObjectDialog
      object={props.object}
      note={`Current mode: ${props.mode}`}
      actions={
        <PrimaryButton disabled={chosen() === props.mode} onClick={confirm}>
          Confirm
        </PrimaryButton>
      }
    >
      <p class="mb-3 text-sm">Choose how the recommendations are applied to the pods.</p>
      <div class="flex flex-col gap-2" role="radiogroup" data-testid="update-modes">
        <For each={UPDATE_MODES}>
          {(m) => (
            <label class="flex items-start gap-2 text-sm">
              <input type="radio" name="update-mode" class="mt-1" value={m.mode} checked={chosen() === m.mode} onChange={() => setChosen(m.mode)} />
              <span class="flex flex-col">
                <span class="font-medium">{m.mode}</span>
                <span class="text-xs text-muted">{m.description}</span>
              </span>
            </label>
          )}
        </For>
      </div>
    </ObjectDialog>
  );
}

export const openUpdateModeDialog = (object: ObjectRef, mode: string) =>
  openActionDialog({ type: "custom", render: () => <UpdateModeDialog object={object} mode={mode} /> });

export const ChangeUpdateMode = (object: ObjectRef, mode: string): MenuItem => ({
  label: "Change Update Mode",
  icon: IconAdjustments,
  onSelect: () => openUpdateModeDialog(object, mode),
});
