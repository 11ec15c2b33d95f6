import { createRoot, useContext, type Accessor } from "solid-js";
import { ContextsContext } from "../contexts/ContextsProvider";
import type { CustomApiGroups } from "../customresources/catalogue";
import { CustomResourcesContext } from "../customresources/useCustomResources";
import type { TextStorage } from "../state/diskCache";
import { keys } from "../state/keys";
import { persistedValue } from "../state/persisted";
import { favoriteShown, type FavoriteScope } from "./visibility";

interface Favorite {
  label: string;
  path: string;
}

interface Favorites {
  // The stored list without the entries that do not fit the selected clusters.
  favorites: Accessor<Favorite[]>;
  isFavorite: (path: string) => boolean;
  toggleFavorite: (label: string, path: string) => void;
  // Moves the entry of `from` to the place of the entry of `to`.
  reorder: (from: string, to: string) => void;
}

interface FavoriteStore {
  stored: Accessor<Favorite[]>;
  scoped: (scope: FavoriteScope | undefined) => Favorites;
}

function readable(value: unknown): Favorite[] {
  if (!Array.isArray(value)) return [];
  return value.filter((f): f is Favorite => typeof f?.label === "string" && typeof f?.path === "string");
}

// The user's favourites, newest first unless reordered, kept in the disk cache.
function createFavoriteStore(storage?: TextStorage): FavoriteStore {
  const [raw, setStored] = persistedValue<Favorite[]>(keys.favorites, [], storage);
  const stored = () => readable(raw());
  const actions = {
    isFavorite: (path: string) => stored().some((f) => f.path === path),
    toggleFavorite(label: string, path: string) {
      const list = stored();
      setStored(list.some((f) => f.path === path) ? list.filter((f) => f.path !== path) : [{ label, path }, ...list]);
    },
    reorder(from: string, to: string) {
      const list = [...stored()];
      const at = list.findIndex((f) => f.path === from);
      const target = list.findIndex((f) => f.path === to);
      if (at < 0 || target < 0 || at === target) return;
      const [moved] = list.splice(at, 1);
      list.splice(target, 0, moved);
      setStored(list);
    },
  };
  return {
    stored,
    scoped: (scope) => ({
      favorites: () => (scope ? stored().filter((f) => favoriteShown(f.path, scope)) : stored()),
      ...actions,
    }),
  };
}

export function createFavorites(storage?: TextStorage, scope?: FavoriteScope): Favorites {
  return createFavoriteStore(storage).scoped(scope);
}

let windowFavorites: FavoriteStore | undefined;

// The window's whole list, for actions that run outside a component.
export function allFavorites(): Favorites {
  windowFavorites ??= createRoot(() => createFavoriteStore());
  return windowFavorites.scoped(undefined);
}

// One list per window, shared by every star and favourite button; inside the
// explorer the list shown fits its selected clusters.
export function useFavorites(): Favorites {
  windowFavorites ??= createRoot(() => createFavoriteStore());
  const contexts = useContext(ContextsContext);
  const custom = useContext(CustomResourcesContext);
  if (!contexts) return windowFavorites.scoped(undefined);
  const empty: CustomApiGroups = {};
  return windowFavorites.scoped({
    contexts: contexts.selectedContextNames,
    customApiGroups: () => custom?.customApiGroups() ?? empty,
  });
}
