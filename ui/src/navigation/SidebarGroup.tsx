import { IconChevronDown, IconChevronRight } from "@tabler/icons-solidjs";
import { createEffect, Show, type JSX } from "solid-js";
import { keys, SIDEBAR_GROUPS_OPEN } from "../state/keys";
import { persistedToggle } from "../state/persisted";

// A group header that opens and closes its items, remembered per label; the
// group holding the current path opens (and stays so).
export function SidebarGroup(props: {
  label: string;
  icon?: JSX.Element;
  holdsSelected: () => boolean;
  // Shown open for now (a filter is typed) without changing what is stored.
  showOpen?: () => boolean;
  children: JSX.Element;
}) {
  const open = persistedToggle(keys.sidebarGroupExpanded(props.label), SIDEBAR_GROUPS_OPEN.includes(props.label));
  const shown = () => open.value() || (props.showOpen?.() ?? false);
  createEffect(() => {
    if (props.holdsSelected() && !open.value()) open.on();
  });
  return (
    <div class="mb-1" data-group={props.label}>
      <button
        class="flex w-full items-center gap-1.5 rounded px-1.5 py-1 text-left text-xs font-semibold text-muted hover:bg-soft/10"
        aria-expanded={shown()}
        onClick={() => open.toggle()}
      >
        <Show when={shown()} fallback={<IconChevronRight size={12} />}>
          <IconChevronDown size={12} />
        </Show>
        {props.icon}
        <span class="truncate">{props.label}</span>
      </button>
      <Show when={shown()}>
        <div class="flex flex-col">{props.children}</div>
      </Show>
    </div>
  );
}
