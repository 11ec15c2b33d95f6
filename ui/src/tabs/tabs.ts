import { createSignal, untrack } from "solid-js";
import { randomId } from "../command/random";
import { isCommandPressed } from "../frame/platform";
import { withLeadingSlash } from "../routes/tabPath";

export const MAX_TABS = 10;
export const SLEEP_AFTER_MS = 300_000;

export interface Tab {
  id: string;
  title: string;
  // The window's title while this tab is the active one; empty until its view sets one.
  windowTitle: string;
  path: string;
  namespaces: string[];
  history: string[];
  historyIndex: number;
  isActive: boolean;
  isSleeping: boolean;
}

export const EMPTY_TAB: Tab = {
  id: "",
  title: "",
  windowTitle: "",
  path: "",
  namespaces: [],
  history: [],
  historyIndex: -1,
  isActive: false,
  isSleeping: false,
};

interface TabDeps {
  openWindow: (address: string) => unknown;
  // The window's own address (path and query), e.g. "/explore/prod?path=...".
  currentUrl: () => string;
  closeWindow?: () => unknown;
}

// The window URL with the first tab's "path" and "namespaces" set.
export function newWindowUrl(current: string, path: string, namespaces: string[], dropEmptyNamespaces: boolean): string {
  const url = new URL(current, "http://window");
  url.searchParams.set("path", path);
  if (namespaces.length > 0) url.searchParams.set("namespaces", namespaces.join(","));
  else if (dropEmptyNamespaces) url.searchParams.delete("namespaces");
  return `${url.pathname}${url.search}`;
}

// The explorer's tabs of one window, kept in memory only.
export function createTabStore(deps: TabDeps) {
  const [tabs, setTabs] = createSignal<Tab[]>([]);
  const [selectedId, setSelectedId] = createSignal<string | undefined>(undefined);
  let pageVisible = true;
  const timers = new Map<string, ReturnType<typeof setTimeout>>();

  const current = (): Tab => tabs().find((t) => t.id === selectedId()) ?? EMPTY_TAB;
  const update = (id: string, change: (t: Tab) => Partial<Tab>) =>
    setTabs((list) => list.map((t) => (t.id === id ? { ...t, ...change(t) } : t)));

  // Sleep rule: a tab that becomes active wakes at once; a tab that stops
  // being active (or is inactive when first seen) starts its timer. A tab
  // that stays inactive keeps its timer, or its sleep once the timer fired.
  const wasAwake = new Map<string, boolean>();
  function refreshActivity() {
    const selected = selectedId();
    setTabs((list) =>
      list.map((t) => {
        const active = t.id === selected;
        const awake = active && pageVisible;
        const before = wasAwake.get(t.id);
        wasAwake.set(t.id, awake);
        if (awake) {
          clearTimeout(timers.get(t.id));
          timers.delete(t.id);
          return t.isActive === active && !t.isSleeping ? t : { ...t, isActive: active, isSleeping: false };
        }
        if (before !== false) {
          timers.set(
            t.id,
            setTimeout(() => {
              timers.delete(t.id);
              update(t.id, () => ({ isSleeping: true }));
            }, SLEEP_AFTER_MS),
          );
          return { ...t, isActive: active, isSleeping: false };
        }
        return t.isActive === active ? t : { ...t, isActive: active };
      }),
    );
  }

  function select(id: string | undefined) {
    setSelectedId(id);
    refreshActivity();
  }

  function add(path: string, namespaces: string[] | undefined, selectIt: boolean): string | undefined {
    if (tabs().length >= MAX_TABS) return undefined;
    const p = withLeadingSlash(path);
    const tab: Tab = {
      id: `tab-${randomId(20)}`,
      title: "New Tab",
      windowTitle: "",
      path: p,
      namespaces: [...(namespaces ?? current().namespaces)],
      history: [p],
      historyIndex: 0,
      isActive: false,
      isSleeping: false,
    };
    setTabs((list) => [...list, tab]);
    if (selectIt) select(tab.id);
    else refreshActivity();
    return tab.id;
  }

  function remove(ids: Set<string>) {
    for (const id of ids) {
      clearTimeout(timers.get(id));
      timers.delete(id);
      wasAwake.delete(id);
    }
    setTabs((list) => list.filter((t) => !ids.has(t.id)));
  }

  const store = {
    tabs,
    selectedId,
    current,
    canGoBack: () => current().historyIndex > 0,
    canGoForward: () => {
      const t = current();
      return t.id !== "" && t.historyIndex < t.history.length - 1;
    },
    openTab: (path: string, namespaces?: string[]) => add(path, namespaces, true),
    createTab: (path: string, namespaces?: string[]) => add(path, namespaces, false),
    switchTab(id: string) {
      if (tabs().some((t) => t.id === id)) select(id);
    },
    navigateTo(path: string, options: { replace?: boolean } = {}) {
      const t = current();
      if (!t.id) return;
      const p = withLeadingSlash(path);
      if (p === t.path) return;
      if (options.replace) {
        const history = [...t.history];
        const index = t.historyIndex >= 0 && t.historyIndex < history.length ? t.historyIndex : history.push(p) - 1;
        history[index] = p;
        update(t.id, () => ({ path: p, history, historyIndex: index }));
        return;
      }
      const history = [...t.history.slice(0, t.historyIndex + 1), p];
      update(t.id, () => ({ path: p, history, historyIndex: history.length - 1 }));
    },
    back() {
      const t = current();
      if (t.historyIndex > 0) update(t.id, () => ({ historyIndex: t.historyIndex - 1, path: t.history[t.historyIndex - 1] }));
    },
    forward() {
      const t = current();
      if (t.id && t.historyIndex < t.history.length - 1)
        update(t.id, () => ({ historyIndex: t.historyIndex + 1, path: t.history[t.historyIndex + 1] }));
    },
    // A view may set its titles while it renders: setting the same text again changes nothing.
    setTitle(id: string, title: string) {
      if (untrack(tabs).some((t) => t.id === id && t.title !== title)) update(id, () => ({ title }));
    },
    setWindowTitle(id: string, windowTitle: string) {
      if (untrack(tabs).some((t) => t.id === id && t.windowTitle !== windowTitle)) update(id, () => ({ windowTitle }));
    },
    setNamespaces: (id: string, namespaces: string[]) => update(id, () => ({ namespaces: [...namespaces] })),
    closeTab(id: string) {
      const list = tabs();
      const at = list.findIndex((t) => t.id === id);
      if (at < 0 || list.length <= 1) return;
      const wasSelected = selectedId() === id;
      remove(new Set([id]));
      if (wasSelected) select(list[at === 0 ? 1 : at - 1].id);
    },
    closeOtherTabs(id: string) {
      if (!tabs().some((t) => t.id === id)) return;
      remove(new Set(tabs().filter((t) => t.id !== id).map((t) => t.id)));
      select(id);
    },
    closeTabsToRight(id: string) {
      const list = tabs();
      const at = list.findIndex((t) => t.id === id);
      if (at < 0) return;
      const gone = new Set(list.slice(at + 1).map((t) => t.id));
      const selected = selectedId();
      remove(gone);
      if (selected !== undefined && gone.has(selected)) select(id);
    },
    duplicateTab(id: string) {
      const t = tabs().find((x) => x.id === id);
      return t ? add(t.path, t.namespaces, true) : undefined;
    },
    moveTab(id: string, targetId: string | undefined, after: boolean) {
      const list = tabs();
      const moving = list.find((t) => t.id === id);
      if (!moving || id === targetId) return;
      const rest = list.filter((t) => t.id !== id);
      let at = targetId === undefined ? rest.length : rest.findIndex((t) => t.id === targetId);
      if (at < 0) return;
      if (targetId !== undefined && after) at += 1;
      setTabs([...rest.slice(0, at), moving, ...rest.slice(at)]);
    },
    closeAllTabs() {
      remove(new Set(tabs().map((t) => t.id)));
      select(undefined);
    },
    openInNewWindow(path: string, namespaces: string[]) {
      return deps.openWindow(newWindowUrl(deps.currentUrl(), withLeadingSlash(path), namespaces, false));
    },
    // A tab dragged out of the window moves into a window of its own.
    tearOff(id: string) {
      const t = tabs().find((x) => x.id === id);
      if (!t) return;
      deps.openWindow(newWindowUrl(deps.currentUrl(), t.path, t.namespaces, true));
      if (tabs().length > 1) store.closeTab(id);
      else deps.closeWindow?.();
    },
    selectRelative(step: 1 | -1) {
      const list = tabs();
      if (list.length < 2) return;
      const at = list.findIndex((t) => t.id === selectedId());
      select(list[(at + step + list.length) % list.length].id);
    },
    selectIndex(index: number) {
      const t = tabs()[index];
      if (t) select(t.id);
    },
    setPageVisible(visible: boolean) {
      pageVisible = visible;
      refreshActivity();
    },
  };
  return store;
}

export type TabStore = ReturnType<typeof createTabStore>;

type LinkAction = "openTab" | "newWindow" | "createTab" | "navigate";

// What a click on an in-app link does.
export function linkAction(e: { button: number; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): LinkAction {
  const command = isCommandPressed(e);
  if (command && e.shiftKey) return "openTab";
  if (e.shiftKey) return "newWindow";
  if (e.button === 1 || command) return "createTab";
  return "navigate";
}

export function followLink(store: TabStore, path: string, e: Parameters<typeof linkAction>[0], windowNamespaces: string[]): void {
  switch (linkAction(e)) {
    case "openTab":
      store.openTab(path);
      return;
    case "newWindow":
      store.openInNewWindow(path, windowNamespaces);
      return;
    case "createTab":
      store.createTab(path);
      return;
    default:
      store.navigateTo(path);
  }
}

const MOUSE_REPEAT_MS = 150;

// The pointer's back (3) and forward (4) buttons; a repeat of the same button
// within 150 ms is ignored.
export function createMouseNavigation(store: Pick<TabStore, "back" | "forward">, now: () => number = () => performance.now()) {
  let last: { button: number; at: number } | undefined;
  return (e: { button: number; preventDefault(): void }): void => {
    if (e.button !== 3 && e.button !== 4) return;
    e.preventDefault();
    const t = now();
    if (last && last.button === e.button && t - last.at < MOUSE_REPEAT_MS) return;
    last = { button: e.button, at: t };
    if (e.button === 3) store.back();
    else store.forward();
  };
}
