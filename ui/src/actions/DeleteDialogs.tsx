import { createSignal, Show } from "solid-js";
import { errorText, isCommandError } from "../command/errors";
import { notify } from "../command/notify";
import { deleteResource, objectArgs } from "../command";
import type { ObjectRef } from "../watch/types";
import { Checkbox, ObjectDialog, PrimaryButton, SelectedResources, SelectionDialog } from "./DialogParts";
import { closeActionDialog } from "./dialogs";
import { CANNOT_UNDO, deleteAllOutcome, deletedText, FORCE_MANY, FORCE_ONE } from "./texts";

const ORPHAN_KINDS = new Set(["StatefulSet", "Deployment", "ReplicaSet"]);

// Only the apps controllers leave their pods to run on without an owner.
const offersOrphan = (ref: Pick<ObjectRef, "apiVersion" | "kind">): boolean =>
  ORPHAN_KINDS.has(ref.kind) && ref.apiVersion.startsWith("apps/");

const deleteArgs = (ref: ObjectRef, force: boolean, orphan: boolean) => ({ ...objectArgs(ref), force, orphan });

export function DeleteDialog(props: { object: ObjectRef; afterDelete?: () => void }) {
  const [force, setForce] = createSignal(false);
  const [orphan, setOrphan] = createSignal(false);
  const [advanced, setAdvanced] = createSignal(false);
  const orphanOffered = offersOrphan(props.object);
  const remove = async () => {
    await deleteResource(deleteArgs(props.object, force(), orphanOffered && orphan()));
    notify.success("Success!", deletedText(props.object));
    props.afterDelete?.();
    closeActionDialog();
  };
  return (
    <ObjectDialog
      object={props.object}
      note={CANNOT_UNDO}
      actions={<PrimaryButton danger onClick={remove}>Delete</PrimaryButton>}
    >
      <div class="flex flex-col gap-3 text-sm">
        <p>Are you sure you want to delete this {props.object.kind}?</p>
        <Checkbox label="Force" explanation={FORCE_ONE} checked={force()} onChange={setForce} />
        <Show when={orphanOffered}>
          <div class="flex flex-col gap-2">
            <button type="button" class="self-start text-xs text-accent" aria-expanded={advanced()} onClick={() => setAdvanced((v) => !v)}>
              {advanced() ? "▾" : "▸"} Advanced Settings
            </button>
            <Show when={advanced()}>
              <Checkbox
                label="Orphan dependents (--cascade=orphan)"
                explanation="Delete only this resource and leave the resources it owns (such as Pods) running without an owner."
                checked={orphan()}
                onChange={setOrphan}
              />
            </Show>
          </div>
        </Show>
      </div>
    </ObjectDialog>
  );
}

// Sends every deletion at once; tells each failure, then how many went through.
async function deleteAll(refs: ObjectRef[], force: boolean): Promise<number> {
  const results = await Promise.allSettled(refs.map((ref) => deleteResource(deleteArgs(ref, force, false))));
  let succeeded = 0;
  for (const r of results) {
    if (r.status === "fulfilled") succeeded++;
    else notify.error("Delete Failed", isCommandError(r.reason) ? r.reason.message : errorText(r.reason));
  }
  return succeeded;
}

export function DeleteAllDialog(props: { refs: ObjectRef[] }) {
  const [force, setForce] = createSignal(false);
  const kind = props.refs[0]?.kind ?? "";
  const remove = async () => {
    const succeeded = await deleteAll(props.refs, force());
    const outcome = deleteAllOutcome(succeeded, props.refs.length, kind);
    if (outcome?.title === "Success!") notify.success(outcome.title, outcome.description);
    else if (outcome) notify.warning(outcome.title, outcome.description);
    closeActionDialog();
  };
  return (
    <SelectionDialog
      verb="Delete"
      refs={props.refs}
      note={CANNOT_UNDO}
      actions={<PrimaryButton danger onClick={remove}>Delete</PrimaryButton>}
    >
      <div class="flex flex-col gap-3 text-sm">
        <SelectedResources refs={props.refs} />
        <Checkbox label="Force" explanation={FORCE_MANY} checked={force()} onChange={setForce} />
      </div>
    </SelectionDialog>
  );
}
