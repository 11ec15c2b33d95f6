import { For } from "solid-js";
import { focusInText } from "../frame/focus";
import { registerShortcut } from "../frame/shortcutsContext";
import { isItem, type MenuEntry, type MenuItem } from "./entries";

function EntryKeys(props: { item: MenuItem; within?: () => Element | undefined }) {
  const act = () => {
    // Keys typed into a field or an editor belong to it.
    if (props.item.disabled || focusInText()) return false;
    const within = props.within?.();
    if (props.within && !within?.contains(document.activeElement)) return false;
    props.item.onSelect();
    return true;
  };
  const item = props.item;
  if (item.shortcut) registerShortcut(item.shortcut, act);
  if (item.alternative) registerShortcut(item.alternative, act);
  return null;
}

// The entries of a menu mounted without showing: their shortcuts act on the
// rows the entries were made for, while the focus is inside `within` when given.
export function MenuShortcuts(props: { entries: MenuEntry[]; within?: () => Element | undefined }) {
  return <For each={props.entries.filter(isItem)}>{(item) => <EntryKeys item={item} within={props.within} />}</For>;
}
