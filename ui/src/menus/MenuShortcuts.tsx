import { For } from "solid-js";
import { focusKind } from "../frame/shortcuts";
import { registerShortcut } from "../frame/shortcutsContext";
import { isItem, type MenuEntry, type MenuItem } from "./entries";

function EntryKeys(props: { item: MenuItem }) {
  const act = () => {
    // Keys typed into a field belong to the field.
    if (props.item.disabled || focusKind(document.activeElement) === "textField") return false;
    props.item.onSelect();
    return true;
  };
  const item = props.item;
  if (item.shortcut) registerShortcut(item.shortcut, act);
  if (item.alternative) registerShortcut(item.alternative, act);
  return null;
}

// The entries of a menu mounted without showing: their shortcuts act on the
// rows the entries were made for.
export function MenuShortcuts(props: { entries: MenuEntry[] }) {
  return <For each={props.entries.filter(isItem)}>{(item) => <EntryKeys item={item} />}</For>;
}
