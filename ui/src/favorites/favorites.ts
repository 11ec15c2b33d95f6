import { createRoot, type Accessor } from "solid-js";
import type { TextStorage } from "../state/diskCache";
import { keys } from "../state/keys";
import { persistedValue } from "../state/persisted";

export interface Favorite {
  label: string;
  path: string;
}

export interface Favorites {
  favorites: Accessor<Favorite[]>;
  isFavorite: (path: string) => boolean;
  toggleFavorite: (label: string, path: string) => void;
}

function readable(value: unknown): Favorite[] {
  if (!Array.isArray(value)) return [];
  return value.filter((f): f is Favorite => typeof f?.label === "string" && typeof f?.path === "string");
}

// The user's favourites, newest first, kept in the disk cache.
export function createFavorites(storage?: TextStorage): Favorites {
  const [stored, setStored] = persistedValue<Favorite[]>(keys.favorites, [], storage);
  const favorites = () => readable(stored());
  return {
    favorites,
    isFavorite: (path) => favorites().some((f) => f.path === path),
    toggleFavorite(label, path) {
      const list = favorites();
      setStored(list.some((f) => f.path === path) ? list.filter((f) => f.path !== path) : [{ label, path }, ...list]);
    },
  };
}

let windowFavorites: Favorites | undefined;

// One list per window, shared by every star and favourite button.
export function useFavorites(): Favorites {
  windowFavorites ??= createRoot(() => createFavorites());
  return windowFavorites;
}
