import { notify } from "../command/notify";
import { patchObject } from "../command";
import type { ObjectRef } from "../watch/types";
import { ObjectDialog, PrimaryButton, SelectedResources, SelectionDialog } from "./DialogParts";
import { closeActionDialog } from "./dialogs";
import { RESTART_BODY, RESTARTED } from "./texts";

// A new annotation on the pod template makes the controller replace its pods.
// A Rollout restarts by its own field instead: a template annotation would start
// a new revision that goes through every step and pause.
function restartPatch(ref: Pick<ObjectRef, "apiVersion" | "kind">, now: Date = new Date()): string {
  if (ref.kind === "Rollout" && ref.apiVersion.startsWith("argoproj.io/")) return JSON.stringify({ spec: { restartAt: now.toISOString() } });
  return JSON.stringify({ spec: { template: { metadata: { annotations: { "kubectl.kubernetes.io/restartedAt": now.toISOString() } } } } });
}

const restart = (ref: ObjectRef) =>
  patchObject(ref, restartPatch(ref));

export function RestartDialog(props: { object: ObjectRef }) {
  const confirm = async () => {
    await restart(props.object);
    notify.success("Success!", RESTARTED);
    closeActionDialog();
  };
  return (
    <ObjectDialog
      object={props.object}
      note="Do you want to continue?"
      actions={<PrimaryButton onClick={confirm}>Restart</PrimaryButton>}
    >
      <p class="text-sm">{RESTART_BODY}</p>
    </ObjectDialog>
  );
}

// Every patch goes out without waiting; a failed one reaches only the window's failure notice.
export function RestartAllDialog(props: { refs: ObjectRef[] }) {
  const confirm = () => {
    for (const ref of props.refs) void restart(ref);
    notify.success("Success!", RESTARTED);
    closeActionDialog();
  };
  return (
    <SelectionDialog
      verb="Restart"
      refs={props.refs}
      note="Do you want to continue?"
      actions={<PrimaryButton onClick={confirm}>Restart</PrimaryButton>}
    >
      <div class="flex flex-col gap-3 text-sm">
        <p>{RESTART_BODY}</p>
        <SelectedResources refs={props.refs} />
      </div>
    </SelectionDialog>
  );
}
