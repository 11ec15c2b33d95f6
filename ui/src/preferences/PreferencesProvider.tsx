import { createContext, onCleanup, onMount, useContext, type Accessor, type JSX } from "solid-js";
import type { PreferencesContent } from "./content";
import { createPreferences, noticeUnreadablePreferences, type Preferences } from "./store";

const PreferencesContext = createContext<Preferences>();

// One per window: reads the preferences at start and again whenever any window
// changes them, and tells of a file that could not be read at start.
export function PreferencesProvider(props: { children: JSX.Element }) {
  const preferences = createPreferences();
  const following = preferences.follow();
  onCleanup(() => void following.then((unlisten) => unlisten()));
  onMount(() => void noticeUnreadablePreferences());
  return <PreferencesContext.Provider value={preferences}>{props.children}</PreferencesContext.Provider>;
}

export function usePreferences(): Preferences {
  const p = useContext(PreferencesContext);
  if (!p) throw new Error("outside the preferences provider");
  return p;
}

type FieldUpdate<T> = T | ((old: T) => T);

// One field and its setter. A nested record is replaced whole, so a setter
// that changes part of one passes a function of the old record.
export function usePreference<K extends keyof PreferencesContent>(
  field: K,
): [Accessor<PreferencesContent[K]>, (next: FieldUpdate<PreferencesContent[K]>) => Promise<void>] {
  const p = usePreferences();
  const value = () => p.preferences()[field];
  const set = (next: FieldUpdate<PreferencesContent[K]>) =>
    p.setPreferences((current) => ({
      [field]: typeof next === "function" ? (next as (old: PreferencesContent[K]) => PreferencesContent[K])(current[field]) : next,
    }));
  return [value, set];
}
