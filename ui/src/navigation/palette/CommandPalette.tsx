import { useNavigate } from "@solidjs/router";
import { createEffect, createMemo, createSignal, on, onCleanup, Show } from "solid-js";
import { useCustomResources } from "../../customresources/useCustomResources";
import { useTabs } from "../../tabs/tabsContext";
import { focusMainContentIfLost } from "../../frame/mainContent";
import { registerShortcut, ShortcutLayer } from "../../frame/shortcutsContext";
import { withLeadingSlash } from "../../routes/tabPath";
import { navigationGroups } from "../groups";
import { closeCommandPalette, openCommandPalette, paletteOpen } from "../../frame/seams";
import { BrowseObjects } from "./BrowseObjects";
import { canBrowse, moveSelection, paletteItems, searchItems, type PaletteItem } from "./items";
import { Hints, PaletteList } from "./PaletteList";

export const PALETTE_KEYS = ["Meta", "K"];

function Palette() {
  const tabs = useTabs();
  const navigate = useNavigate();
  const custom = useCustomResources();
  const items = createMemo(() => paletteItems(navigationGroups, custom.customApiGroups()));
  const [text, setText] = createSignal("");
  const [browseText, setBrowseText] = createSignal("");
  const [selected, setSelected] = createSignal(0);
  const [browsing, setBrowsing] = createSignal<PaletteItem>();
  const shown = createMemo(() => searchItems(items(), text()));
  createEffect(on(text, () => setSelected(0), { defer: true }));
  let input: HTMLInputElement | undefined;

  const open = (i: number) => {
    const item = shown()[i];
    if (!item) return;
    closeCommandPalette();
    if (item.path === "/") navigate("/");
    else tabs.navigateTo(withLeadingSlash(item.path));
  };
  const browse = () => {
    const item = shown()[selected()];
    if (!canBrowse(item)) return true;
    setBrowseText("");
    setBrowsing(item);
    input?.focus();
    return true;
  };
  const back = () => {
    setBrowsing(undefined);
    input?.focus();
  };
  const move = (key: string) => () => setSelected((i) => moveSelection(i, shown().length, key));

  registerShortcut(PALETTE_KEYS, () => closeCommandPalette());
  registerShortcut(["↓"], move("ArrowDown"));
  registerShortcut(["↑"], move("ArrowUp"));
  registerShortcut(["PageDown"], move("PageDown"));
  registerShortcut(["PageUp"], move("PageUp"));
  registerShortcut(["Enter"], () => open(selected()));
  registerShortcut(["Esc"], () => closeCommandPalette());
  registerShortcut(["Tab"], browse);
  // The palette's field goes with it: the focus goes back to the page, not to whatever had it before.
  onCleanup(() => queueMicrotask(() => focusMainContentIfLost()));

  const hints = (): [string, string][] => [
    ...(shown().length > 1 ? ([["↑↓", "Navigate"]] as [string, string][]) : []),
    ...(shown()[selected()] ? ([["Enter", "Open"]] as [string, string][]) : []),
    ...(canBrowse(shown()[selected()]) ? ([["Tab", "Browse Resources"]] as [string, string][]) : []),
    ["Esc", "Close"],
  ];

  return (
    <div
      class="fixed inset-0 z-50 flex items-start justify-center bg-black/30 pt-[12vh] backdrop-blur-sm"
      data-testid="command-palette"
      onClick={(e) => {
        if (e.target === e.currentTarget) closeCommandPalette();
      }}
    >
      <div class="absolute top-0 right-0 left-0 h-7" data-drag-region />
      <div class="w-[36rem] max-w-[90vw] overflow-hidden rounded-lg bg-base-200 shadow-xl" role="dialog" aria-label="Command Palette">
        <input
          ref={(el) => {
            input = el;
            queueMicrotask(() => el.focus());
          }}
          class="w-full border-b border-soft/10 bg-transparent px-3 py-2.5 text-sm outline-none"
          placeholder={browsing() ? `Search ${browsing()!.label}...` : "Search..."}
          value={browsing() ? browseText() : text()}
          onInput={(e) => (browsing() ? setBrowseText(e.currentTarget.value) : setText(e.currentTarget.value))}
        />
        <Show
          when={browsing()}
          keyed
          fallback={
            <>
              <PaletteList
                rows={shown().map((i) => ({ key: i.path, label: i.label, sublabel: i.sublabel }))}
                selected={selected()}
                select={setSelected}
                open={open}
                empty={<p class="px-3 py-3 text-sm text-muted">No results</p>}
              />
              <Hints hints={hints()} />
            </>
          }
        >
          {(item) => <BrowseObjects item={item} search={browseText} back={back} close={closeCommandPalette} />}
        </Show>
      </div>
    </div>
  );
}

// Ctrl+K opens and closes the palette; while open it takes the keys of its own layer.
export function CommandPalette() {
  registerShortcut(PALETTE_KEYS, () => openCommandPalette());
  return (
    <Show when={paletteOpen()}>
      <ShortcutLayer>
        <Palette />
      </ShortcutLayer>
    </Show>
  );
}
