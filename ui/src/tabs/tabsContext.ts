import { createContext, useContext } from "solid-js";
import { closeWindow, openWindow } from "../frame/windows";
import { createTabStore, type TabStore } from "./tabs";

// The window's tab store and its context, apart from the explorer screen so
// that views and links can reach them without importing every view.
export const TabsContext = createContext<TabStore>();

export function useTabs(): TabStore {
  const tabs = useContext(TabsContext);
  if (!tabs) throw new Error("useTabs outside the explorer");
  return tabs;
}

// The window's tab list; it outlives the explorer screen so that leaving for
// the picker keeps it until the picker clears it.
let windowTabs: TabStore | undefined;
export function windowTabStore(): TabStore {
  windowTabs ??= createTabStore({
    openWindow: (address) => openWindow(address),
    currentUrl: () => `${location.pathname}${location.search}`,
    closeWindow: () => closeWindow(),
  });
  return windowTabs;
}
