import { createContext, onCleanup, useContext, type JSX } from "solid-js";
import { delegateEvents } from "solid-js/web";
import { createShortcutRegistry, type Shortcut, type ShortcutRegistry } from "./shortcuts";

let windowRegistry: ShortcutRegistry | undefined;

// The registry of this page; its key-down listener goes in with the first use,
// after the listener that hands key-downs to elements' own handlers: a focused
// element (a table closing its row menu on Escape) sees the key first, whether
// or not the views that hold such elements have loaded yet.
export function shortcutRegistry(): ShortcutRegistry {
  if (!windowRegistry) {
    delegateEvents(["keydown"]);
    const registry = createShortcutRegistry();
    document.addEventListener("keydown", (e) => registry.dispatch(e));
    windowRegistry = registry;
  }
  return windowRegistry;
}

interface Scope {
  layer: number;
  // True while the tab that owns the view is the active tab.
  isActive: () => boolean;
}

const ShortcutScope = createContext<Scope>({ layer: 0, isActive: () => true });

// Registers a shortcut for the lifetime of the calling view.
export function registerShortcut(keys: string[], handler: Shortcut["handler"]): void {
  const scope = useContext(ShortcutScope);
  const unregister = shortcutRegistry().register(keys, handler, scope.layer, scope.isActive);
  onCleanup(unregister);
}

// Shows its content on a new, higher layer: only that layer's shortcuts fire while it is shown.
export function ShortcutLayer(props: { children: JSX.Element }) {
  const layer = shortcutRegistry().nextLayer();
  return <ShortcutScope.Provider value={{ layer, isActive: () => true }}>{props.children}</ShortcutScope.Provider>;
}

// Shortcuts of the views inside fire only while `active` says so.
export function TabShortcutScope(props: { active: () => boolean; children: JSX.Element }) {
  const outer = useContext(ShortcutScope);
  return (
    <ShortcutScope.Provider value={{ layer: outer.layer, isActive: () => props.active() }}>{props.children}</ShortcutScope.Provider>
  );
}
