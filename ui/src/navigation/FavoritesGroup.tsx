import { IconStarFilled } from "@tabler/icons-solidjs";
import { createSignal, For, onCleanup, Show } from "solid-js";
import { useTabs } from "../tabs/tabsContext";
import { useFavorites } from "../favorites/favorites";
import { registerShortcut } from "../frame/shortcutsContext";
import { withLeadingSlash } from "../routes/tabPath";
import { isSelectedPath } from "./groups";
import { NavLink } from "./NavLink";
import { SidebarGroup } from "./SidebarGroup";

const FAVORITE_KEYS = Array.from({ length: 12 }, (_, i) => `F${i + 1}`);

// F1 to F12 open the first twelve favourites in the current tab. The page
// keeps these keys from the browser even when no favourite is bound (F5
// would reload the window, F11 and F12 reach the browser's own tools).
export function FavoriteKeys() {
  const tabs = useTabs();
  const favorites = useFavorites();
  FAVORITE_KEYS.forEach((key, i) =>
    registerShortcut([key], () => {
      const f = favorites.favorites()[i];
      if (f) tabs.navigateTo(withLeadingSlash(f.path));
      return true;
    }),
  );
  const keep = (e: KeyboardEvent) => {
    if (FAVORITE_KEYS.includes(e.key)) e.preventDefault();
  };
  document.addEventListener("keydown", keep, true);
  onCleanup(() => document.removeEventListener("keydown", keep, true));
  return null;
}

type Drop = { path: string; below: boolean };

// The favourites that fit the selected clusters, with their keys; dragging one
// onto another moves it to that one's place, a line showing where.
export function FavoritesGroup(props: { current: () => string }) {
  const favorites = useFavorites();
  const [dragged, setDragged] = createSignal<string>();
  const [drop, setDrop] = createSignal<Drop>();
  const indexOf = (path: string) => favorites.favorites().findIndex((f) => f.path === path);
  const holdsSelected = () => favorites.favorites().some((f) => isSelectedPath(props.current(), f.path));
  return (
    <Show when={favorites.favorites().length > 0}>
      <SidebarGroup label="Favorites" icon={<IconStarFilled size={12} class="text-amber-400" />} holdsSelected={holdsSelected}>
        <For each={favorites.favorites()}>
          {(f, i) => (
            <div class="relative">
              <Show when={drop()?.path === f.path && !drop()?.below}>
                <div class="absolute top-0 right-1 left-1 h-0.5 bg-accent" data-testid="drop-line" />
              </Show>
              <NavLink
                label={f.label}
                path={f.path}
                selected={isSelectedPath(props.current(), f.path)}
                badge={i() < 12 ? `F${i() + 1}` : undefined}
                drag={{
                  draggable: true,
                  onDragStart: (e) => {
                    setDragged(f.path);
                    e.dataTransfer?.setData("text/plain", f.path);
                  },
                  onDragOver: (e) => {
                    const from = dragged();
                    if (from === undefined || from === f.path) return setDrop(undefined);
                    e.preventDefault();
                    setDrop({ path: f.path, below: indexOf(from) < indexOf(f.path) });
                  },
                  onDrop: (e) => {
                    e.preventDefault();
                    const from = dragged();
                    if (from !== undefined) favorites.reorder(from, f.path);
                    setDrop(undefined);
                  },
                  onDragEnd: () => {
                    setDragged(undefined);
                    setDrop(undefined);
                  },
                }}
              />
              <Show when={drop()?.path === f.path && drop()?.below}>
                <div class="absolute right-1 bottom-0 left-1 h-0.5 bg-accent" data-testid="drop-line" />
              </Show>
            </div>
          )}
        </For>
      </SidebarGroup>
    </Show>
  );
}
