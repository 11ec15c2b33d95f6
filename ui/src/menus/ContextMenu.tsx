import { createSignal, For, onCleanup, onMount, Show } from "solid-js";
import { Portal } from "solid-js/web";
import { keysLabel } from "../frame/platform";
import { registerShortcut, ShortcutLayer } from "../frame/shortcutsContext";
import { isItem, tidyEntries, type MenuEntry, type MenuItem } from "./entries";

export interface MenuAt {
  x: number;
  y: number;
  entries: MenuEntry[];
}

// While the menu is open only its entries' keys act; a disabled entry's do nothing.
function OpenMenuKeys(props: { entries: MenuEntry[]; choose: (item: MenuItem) => void; close: () => void }) {
  registerShortcut(["Esc"], () => props.close());
  for (const item of props.entries.filter(isItem)) {
    for (const keys of [item.shortcut, item.alternative]) if (keys) registerShortcut(keys, () => props.choose(item));
  }
  return null;
}

// The menu at the pointer; a click outside or a chosen entry closes it.
export function ContextMenu(props: { menu: MenuAt; onClose: () => void }) {
  let el!: HTMLDivElement;
  const outside = (e: MouseEvent) => {
    if (!el.contains(e.target as Node)) props.onClose();
  };
  onMount(() => document.addEventListener("mousedown", outside, true));
  onCleanup(() => document.removeEventListener("mousedown", outside, true));
  const [open, setOpen] = createSignal<MenuItem>();
  const choose = (item: MenuItem) => {
    if (item.disabled || item.submenu) return;
    props.onClose();
    item.onSelect();
  };
  return (
    <Portal>
      <ShortcutLayer>
        <OpenMenuKeys entries={props.menu.entries} choose={choose} close={props.onClose} />
      </ShortcutLayer>
      <div
        ref={el}
        role="menu"
        data-testid="context-menu"
        class="fixed z-50 min-w-48 rounded border border-line bg-base-100 py-1 text-[13px] shadow-lg"
        style={{ left: `${props.menu.x}px`, top: `${props.menu.y}px` }}
        onContextMenu={(e) => e.preventDefault()}
      >
        <For each={tidyEntries(props.menu.entries)}>
          {(entry) =>
            isItem(entry) ? (
              <div class="relative" onMouseEnter={() => setOpen(entry)}>
                <button
                  type="button"
                  role="menuitem"
                  aria-haspopup={entry.submenu ? "menu" : undefined}
                  disabled={entry.disabled}
                  class={`flex w-full items-center gap-2 px-3 py-1 text-left hover:bg-soft/10 disabled:opacity-50 ${entry.destructive ? "text-red-500" : ""}`}
                  onClick={() => choose(entry)}
                >
                  <Show when={entry.icon}>{(icon) => icon()({ size: 14 })}</Show>
                  <span class="flex-1">{entry.label}</span>
                  <Show when={entry.shortcut}>
                    {(keys) => <kbd class="text-xs text-muted">{keysLabel(keys())}</kbd>}
                  </Show>
                  <Show when={entry.submenu}><span aria-hidden="true">›</span></Show>
                </button>
                <Show when={entry.submenu && open() === entry}>
                  <div role="menu" class="absolute top-0 left-full min-w-40 rounded border border-line bg-base-100 py-1 shadow-lg">
                    <For each={entry.submenu}>
                      {(sub) => (
                        <button
                          type="button"
                          role="menuitem"
                          disabled={sub.disabled}
                          class="flex w-full px-3 py-1 text-left hover:bg-soft/10 disabled:opacity-50"
                          onClick={() => choose(sub)}
                        >
                          {sub.label}
                        </button>
                      )}
                    </For>
                  </div>
                </Show>
              </div>
            ) : (
              <div role="separator" class="my-1 border-t border-line" />
            )
          }
        </For>
      </div>
    </Portal>
  );
}
