import { createSignal, Show } from "solid-js";
import { errorText, invoke, notify } from "../../command";
import { Button } from "../../components/Button";
import { Modal } from "../../components/Modal";
import type { ObjectRef } from "../../watch";

interface RollbackRequest {
  ref: ObjectRef;
  revision: number;
}

const [request, setRequest] = createSignal<RollbackRequest>();
export const openRollback = (ref: ObjectRef, revision: number) => setRequest({ ref, revision });

export function rolledBackText(ref: ObjectRef, revision: number): string {
  const who = ref.namespace ? `${ref.namespace}/${ref.name}` : ref.name;
  return `${ref.kind} ${who} will be rolled back to revision ${revision}.`;
}

// Asks before a controller goes back to one of its revisions; it closes whatever the answer.
export function RollbackDialog() {
  const rollback = async (r: RollbackRequest) => {
    try {
      await invoke("rollout_undo", { context: r.ref.context, kind: r.ref.kind, apiVersion: r.ref.apiVersion, namespace: r.ref.namespace ?? "", name: r.ref.name, revision: r.revision });
      notify.success("Success!", rolledBackText(r.ref, r.revision));
    } catch (e) {
      notify.error("Rollback Failed", errorText(e));
    } finally {
      setRequest(undefined);
    }
  };
  return (
    <Show when={request()}>
      {(r) => (
        <Modal
          title={r().ref.namespace ? `${r().ref.namespace}/${r().ref.name}` : r().ref.name}
          subtitle={`${r().ref.context} / ${r().ref.kind}`}
          onClose={() => setRequest(undefined)}
          note="This will revert to the selected revision."
          actions={
            <Button class="rounded bg-accent px-3 py-1 text-sm text-white" shortcut={["Meta", "Enter"]} onClick={() => rollback(r())}>
              Rollback
            </Button>
          }
        >
          <p class="text-sm">{`Are you sure you want to roll back to revision ${r().revision}?`}</p>
        </Modal>
      )}
    </Show>
  );
}
