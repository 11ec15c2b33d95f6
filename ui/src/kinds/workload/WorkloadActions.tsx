import { ActionBar } from "../../detail/ActionBar";
import { openPortForward } from "../../portforward/portForwardDialog";
import type { ObjectRef, WatchedObject } from "../../watch";

const barButton = "rounded px-2 py-1 text-xs hover:bg-base-300";

export function WorkloadActions(props: { tabId: string; objectRef: ObjectRef; kind: string; object: WatchedObject }) {
  return (
    <ActionBar tabId={props.tabId}>
      <button class={barButton} onClick={() => openPortForward(props.objectRef)}>
        Port Forward
      </button>
    </ActionBar>
  );
}
