import { IconArrowsLeftRight } from "@tabler/icons-solidjs";
import { Show } from "solid-js";
import { DeleteButton, RestartButton, ScaleButton } from "../../actions/PageButtons";
import { ActionBar } from "../../detail/ActionBar";
import { openPortForward } from "../../portforward/portForwardDialog";
import type { ObjectRef } from "../../watch";

export const BAR_BUTTON = "flex items-center gap-1 rounded px-2 py-0.5 text-xs hover:bg-soft/10";

// Port Forward, Scale (not for DaemonSets), Restart and Delete.
export function WorkloadActions(props: { tabId: string; objectRef: ObjectRef; scalable: boolean; desired: number }) {
  return (
    <ActionBar tabId={props.tabId}>
      <button type="button" class={BAR_BUTTON} onClick={() => openPortForward(props.objectRef)}>
        <IconArrowsLeftRight size={14} />
        Port Forward
      </button>
      <Show when={props.scalable}>
        <ScaleButton object={props.objectRef} currentReplicas={props.desired} />
      </Show>
      <RestartButton object={props.objectRef} />
      <DeleteButton object={props.objectRef} />
    </ActionBar>
  );
}
