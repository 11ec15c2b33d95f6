import { IconRefresh, IconStack2, IconTrash } from "@tabler/icons-solidjs";
import type { JSX } from "solid-js";
import { keysLabel } from "../frame/platform";
import { registerShortcut } from "../frame/shortcutsContext";
import { windowTabStore } from "../tabs/tabsContext";
import type { ObjectRef } from "../watch/types";
import { openActionDialog, type ReplicaRange } from "./dialogs";
import { DELETE_KEYS } from "./entries";
import { focusInTable, focusInText } from "../frame/focus";
import { kindListPath } from "./paths";

const BUTTON = "flex items-center gap-1 rounded px-2 py-0.5 text-xs hover:bg-soft/10";

// A button of a page's action bar. Its shortcut acts only while the focus is
// outside tables (whose rows have keys of their own) and outside texts.
export function PageButton(props: { label: string; icon: JSX.Element; keys?: string[]; danger?: boolean; onClick: () => void }) {
  if (props.keys) {
    registerShortcut(props.keys, () => {
      if (focusInTable() || focusInText()) return false;
      props.onClick();
      return true;
    });
  }
  return (
    <button
      type="button"
      class={`${BUTTON} ${props.danger ? "text-danger" : ""}`}
      title={props.keys ? `${props.label} ${keysLabel(props.keys)}` : props.label}
      onClick={() => props.onClick()}
    >
      {props.icon}
      {props.label}
    </button>
  );
}

// After the deletion the tab shows the kind's list.
export function DeleteButton(props: { object: ObjectRef; afterDelete?: () => void }) {
  const open = () =>
    openActionDialog({
      type: "delete",
      ref: props.object,
      afterDelete: props.afterDelete ?? (() => windowTabStore().navigateTo(kindListPath(props.object))),
    });
  return <PageButton label="Delete" icon={<IconTrash size={14} />} keys={DELETE_KEYS} danger onClick={open} />;
}

export function RestartButton(props: { object: ObjectRef }) {
  return <PageButton label="Restart" icon={<IconRefresh size={14} />} keys={["R"]} onClick={() => openActionDialog({ type: "restart", ref: props.object })} />;
}

export function ScaleButton(props: { object: ObjectRef; currentReplicas: number }) {
  return (
    <PageButton
      label="Scale"
      icon={<IconStack2 size={14} />}
      keys={["S"]}
      onClick={() => openActionDialog({ type: "scale", target: { ref: props.object, currentReplicas: props.currentReplicas } })}
    />
  );
}

// The range dialog's button has no shortcut: "S" belongs to the count's.
export function ScaleRangeButton(props: { object: ObjectRef; range: ReplicaRange }) {
  return <PageButton label="Scale" icon={<IconStack2 size={14} />} onClick={() => openActionDialog({ type: "scaleRange", ref: props.object, range: props.range })} />;
}
