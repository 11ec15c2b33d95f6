import { notify } from "../command/notify";
import { objectArgs, rolloutUndo } from "../command";
import type { ObjectRef } from "../watch/types";
import { ObjectDialog, PrimaryButton } from "./DialogParts";
import { closeActionDialog } from "./dialogs";
import { rolledBackText } from "./texts";

// Closes whatever the answer: a failure is told by the window's failure notice.
export function RollbackDialog(props: { object: ObjectRef; revision: number }) {
  const confirm = async () => {
    try {
      await rolloutUndo({ ...objectArgs(props.object), revision: props.revision });
      notify.success("Success!", rolledBackText(props.object, props.revision));
    } finally {
      closeActionDialog();
    }
  };
  return (
    <ObjectDialog
      object={props.object}
      note="This will revert to the selected revision."
      actions={<PrimaryButton onClick={confirm}>Rollback</PrimaryButton>}
    >
      <p class="text-sm">Are you sure you want to roll back to revision {props.revision}?</p>
    </ObjectDialog>
  );
}
