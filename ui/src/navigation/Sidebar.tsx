import { IconChevronLeft, IconChevronRight, IconPlus, IconSearch } from "@tabler/icons-solidjs";
import { createEffect, createMemo, For, on } from "solid-js";
import { ContextSwitcher } from "../contexts/ContextSwitcher";
import { PortForwardBox } from "../portforward/PortForwardBox";
import { useCustomResources } from "../customresources/useCustomResources";
import { useTabs } from "../tabs/tabsContext";
import { keysLabel } from "../frame/platform";
import { registerShortcut } from "../frame/shortcutsContext";
import { keys } from "../state/keys";
import { persistedValue } from "../state/persisted";
import { CustomTree } from "./CustomTree";
import { FavoriteKeys, FavoritesGroup } from "./FavoritesGroup";
import { isSelectedPath, navigationGroups, shownGroups } from "./groups";
import { keepSelectedInView } from "./keepInView";
import { NavLink } from "./NavLink";
import { PALETTE_KEYS } from "./palette/CommandPalette";
import { openCommandPalette, openCreateResource } from "../frame/seams";
import { SidebarGroup } from "./SidebarGroup";
import { draggedWidth } from "./sidebarWidth";

const CREATE_KEYS = ["Meta", "Shift", "C"];

function ResizeHandle(props: { aside: () => HTMLElement | undefined; setWidth: (w: string) => void }) {
  const start = (e: PointerEvent) => {
    const aside = props.aside();
    if (!aside) return;
    e.preventDefault();
    const handle = e.currentTarget as HTMLElement;
    handle.setPointerCapture?.(e.pointerId);
    const startX = e.clientX;
    const startPx = aside.getBoundingClientRect().width;
    const rootPx = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const move = (m: PointerEvent) => props.setWidth(draggedWidth(startPx, m.clientX - startX, rootPx));
    const end = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
  };
  return (
    <div
      class="absolute top-0 -right-1 bottom-0 w-2 cursor-col-resize hover:bg-accent/30"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      data-testid="sidebar-resize"
      onPointerDown={start}
    />
  );
}

// The explorer's left column: history, contexts, the palette and create
// buttons, favourites, the built-in kinds and the clusters' custom kinds.
export function Sidebar() {
  const tabs = useTabs();
  const custom = useCustomResources();
  const [width, setWidth] = persistedValue(keys.sidebarWidth, "10rem");
  const current = () => tabs.current().path;
  const groups = createMemo(() => shownGroups(navigationGroups, custom.getCustomResource));
  let aside: HTMLElement | undefined;
  let scroller: HTMLDivElement | undefined;

  registerShortcut(CREATE_KEYS, () => openCreateResource());
  // After the tab moves (and its group opened), the marked item is brought into view.
  createEffect(on(current, () => requestAnimationFrame(() => scroller && keepSelectedInView(scroller))));

  return (
    <aside ref={aside} class="relative flex shrink-0 flex-col border-r border-soft/10" style={{ width: width() }} data-testid="sidebar">
      <FavoriteKeys />
      <div class="flex items-center gap-1 px-2 pt-1">
        <button class="rounded p-0.5 disabled:opacity-30" aria-label="Back" title="Back (Alt+←)" disabled={!tabs.canGoBack()} onClick={() => tabs.back()}>
          <IconChevronLeft size={16} />
        </button>
        <button class="rounded p-0.5 disabled:opacity-30" aria-label="Forward" title="Forward (Alt+→)" disabled={!tabs.canGoForward()} onClick={() => tabs.forward()}>
          <IconChevronRight size={16} />
        </button>
      </div>
      <div class="px-2 py-1">
        <ContextSwitcher />
      </div>
      <div class="flex items-center gap-1 px-2 pb-1">
        <button class="flex min-w-0 flex-1 items-center gap-1 rounded bg-soft/10 px-1.5 py-1 text-xs text-muted" onClick={() => openCommandPalette()}>
          <IconSearch size={12} />
          <span class="truncate">Search...</span>
          <span class="ml-auto text-[10px]">{keysLabel(PALETTE_KEYS)}</span>
        </button>
        <button class="rounded bg-soft/10 p-1" aria-label="Create Resource" title={`Create Resource ${keysLabel(CREATE_KEYS)}`} onClick={() => openCreateResource()}>
          <IconPlus size={13} />
        </button>
      </div>
      <div data-testid="port-forwards" class="px-2">
        <PortForwardBox />
      </div>
      <div ref={scroller} class="min-h-0 flex-1 overflow-y-auto px-1 pb-4" data-testid="sidebar-items">
        <FavoritesGroup current={current} />
        <For each={groups()}>
          {(g) => (
            <SidebarGroup label={g.label} holdsSelected={() => g.items.some((i) => isSelectedPath(current(), i.path))}>
              <For each={g.items}>{(i) => <NavLink label={i.label} sublabel={i.sublabel} path={i.path} selected={isSelectedPath(current(), i.path)} />}</For>
            </SidebarGroup>
          )}
        </For>
        <CustomTree current={current} />
      </div>
      <ResizeHandle aside={() => aside} setWidth={setWidth} />
    </aside>
  );
}
