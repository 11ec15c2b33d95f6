import type { JSX } from "solid-js";
import { Modal } from "../components/Modal";
import { closeHelmDialog } from "./dialogs";
import type { ReleaseRef } from "./operations";

const releaseTitle = (r: ReleaseRef) => (r.namespace ? `${r.namespace}/${r.name}` : r.name);

// A Helm dialog about one release: its namespace and name over "{context} / Helm Release".
export function ReleaseModal(props: { release: ReleaseRef; large?: boolean; note?: JSX.Element; actions: JSX.Element; children: JSX.Element }) {
  return (
    <Modal
      title={releaseTitle(props.release)}
      subtitle={`${props.release.context} / Helm Release`}
      size={props.large ? "large" : "default"}
      onClose={closeHelmDialog}
      note={props.note}
      actions={props.actions}
    >
      {props.children}
    </Modal>
  );
}
