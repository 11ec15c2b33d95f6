import { IconPlayerPlay } from "@tabler/icons-solidjs";
import { createSignal, Show } from "solid-js";
import { PrimaryButton } from "../../actions/DialogParts";
import { notify } from "../../command/notify";
import { Modal } from "../../components/Modal";
import { mountAtRoot } from "../../components/rootDialogs";
import { argoRolloutPromote } from "../../command";
import { separator, type MenuEntry } from "../../menus/entries";
import type { ObjectRef } from "../../watch/types";

const [promoting, setPromoting] = createSignal<ObjectRef>();

const qualified = (ref: ObjectRef, between: string) => (ref.namespace ? `${ref.namespace}${between}${ref.name}` : ref.name);

// "Promote" and its separator, for a paused rollout only.
export function promoteEntries(ref: ObjectRef, paused: boolean): MenuEntry[] {
  return paused ? [{ label: "Promote", icon: IconPlayerPlay, onSelect: () => setPromoting(ref) }, separator] : [];
}

// Closes whatever the answer: a failure is told by the window's failure notice.
function PromoteDialog(props: { rollout: ObjectRef }) {
  const close = () => setPromoting(undefined);
  const confirm = async () => {
    try {
      await argoRolloutPromote({ context: props.rollout.context, namespace: props.rollout.namespace ?? "", name: props.rollout.name });
      notify.success("Success!", `Rollout '${qualified(props.rollout, "/")}' promoted.`);
    } finally {
      close();
    }
  };
  return (
    <Modal
      title={qualified(props.rollout, " / ")}
      subtitle={`${props.rollout.context} · ${props.rollout.kind}`}
      onClose={close}
      note="This will resume the rollout from the current paused step."
      actions={<PrimaryButton onClick={confirm}>Promote</PrimaryButton>}
    >
      <p class="text-sm">Promote this rollout to continue past the current pause condition?</p>
    </Modal>
  );
}

export function PromoteDialogs() {
  return <Show when={promoting()}>{(r) => <PromoteDialog rollout={r()} />}</Show>;
}

mountAtRoot(PromoteDialogs);
