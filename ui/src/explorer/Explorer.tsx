import { useLocation } from "@solidjs/router";
import { createEffect, createMemo, createSignal, ErrorBoundary, For, on, onCleanup, Show, untrack } from "solid-js";
import { Dynamic } from "solid-js/web";
import { ActionDialogs } from "../actions/ActionDialogs";
import { CreateResourceHost } from "../actions/create/CreateResourceDialog";
import { ErrorView } from "../components/ErrorView";
import { useContexts } from "../contexts/ContextsProvider";
import { CustomResourcesProvider } from "../customresources/useCustomResources";
import { CommandPalette } from "../navigation/palette/CommandPalette";
import { Sidebar } from "../navigation/Sidebar";
import { NothingHere } from "../components/NotFound";
import { focusMainContent, MAIN_CONTENT } from "../frame/mainContent";
import { registerShortcut, TabShortcutScope } from "../frame/shortcutsContext";
import { setWindowTitle } from "../frame/windows";
import { readInitialView } from "../preferences/content";
import { usePreferences } from "../preferences/PreferencesProvider";
import { SettingsButton } from "../settings/SettingsButton";
import { PRODUCT_NAME } from "../product";
import { firstTabOf, parseContextsSegment, queryMap, resolveTabPath, splitQuery } from "../routes/tabPath";
import { diskCache } from "../state/diskCache";
import { TerminalDock } from "../terminals/TerminalDock";
import { writeConnectedContexts } from "../state/keys";
import { createMouseNavigation, EMPTY_TAB, MAX_TABS, type Tab, type TabStore } from "../tabs/tabs";
import { TabsContext, windowTabStore } from "../tabs/tabsContext";
import { viewComponent } from "../tabs/views";


// One tab's screen, kept while the tab lives (also while it is hidden or sleeping).
function TabContent(props: { id: string; store: TabStore }) {
  const tab = createMemo((): Tab => props.store.tabs().find((t) => t.id === props.id) ?? EMPTY_TAB);
  const path = createMemo(() => tab().path);
  const resolved = createMemo(() => resolveTabPath(path()));
  // A new query (a detail page's `tab`) reaches the shown view as new
  // parameters; only another view or object path mounts a new view.
  const mounted = createMemo(() => {
    const r = resolved();
    return r ? `${r.view}\n${splitQuery(path()).pathname}` : undefined;
  });
  // Every change of the tab (its path, its title) makes a new tab record:
  // views hear of activity and sleep only when these change.
  const active = createMemo(() => tab().isActive);
  const sleeping = createMemo(() => tab().isSleeping);
  // A screen that shows (another view, this tab brought to the front, the
  // explorer of newly connected contexts) takes the keyboard focus.
  createEffect(
    on([mounted, active], ([, shown]) => {
      if (shown) focusMainContent();
    }),
  );
  return (
    <div
      class="h-full outline-none"
      tabIndex={-1}
      hidden={!active()}
      data-tab={props.id}
      data-sleeping={sleeping() ? "true" : undefined}
      {...{ [MAIN_CONTENT]: "" }}
    >
      <TabShortcutScope active={active}>
        <Show when={mounted()} fallback={<NothingHere path={path()} />} keyed>
          {(_key: string) => {
            const r = untrack(resolved)!;
            return (
            <ErrorBoundary fallback={(e) => <ErrorView error={e} dragStrip={false} />}>
              <Show
                when={viewComponent(r.view)}
                fallback={<div class="p-4 text-sm opacity-70" data-testid="view-name" data-params={JSON.stringify(r.params)}>{r.view}</div>}
              >
                {(view) => (
                  <Dynamic
                    component={view()}
                    tabId={props.id}
                    params={resolved()?.params ?? r.params}
                    isActive={active}
                    isSleeping={sleeping}
                    namespaces={() => tab().namespaces}
                    setNamespaces={(ns: string[]) => props.store.setNamespaces(props.id, ns)}
                    setWindowTitle={(t: string) => props.store.setWindowTitle(props.id, t)}
                    setTabTitle={(t: string) => props.store.setTitle(props.id, t)}
                  />
                )}
              </Show>
            </ErrorBoundary>
            );
          }}
        </Show>
      </TabShortcutScope>
    </div>
  );
}

function TabMenu(props: { store: TabStore; id: string; x: number; y: number; close: () => void }) {
  const s = props.store;
  const list = () => s.tabs();
  const items = () => [
    { label: "Duplicate", disabled: list().length >= MAX_TABS, run: () => s.duplicateTab(props.id) },
    { label: "Close", disabled: list().length <= 1, run: () => s.closeTab(props.id) },
    { label: "Close Other Tabs", disabled: list().length <= 1, run: () => s.closeOtherTabs(props.id) },
    { label: "Close Tabs to the Right", disabled: list().at(-1)?.id === props.id, run: () => s.closeTabsToRight(props.id) },
  ];
  return (
    <div class="fixed inset-0 z-30" onClick={() => props.close()} onContextMenu={() => props.close()}>
      <div class="absolute flex min-w-44 flex-col rounded bg-base-200 py-1 text-xs shadow-lg" role="menu" style={{ left: `${props.x}px`, top: `${props.y}px` }}>
        <For each={items()}>
          {(item) => (
            <button role="menuitem" class="px-3 py-1 text-left disabled:opacity-40" disabled={item.disabled} onClick={() => item.run()}>
              {item.label}
            </button>
          )}
        </For>
      </div>
    </div>
  );
}

function TabBar(props: { store: TabStore }) {
  let dragged: string | undefined;
  let dropped = false;
  const [menu, setMenu] = createSignal<{ id: string; x: number; y: number }>();
  return (
    <>
    <Show when={menu()}>{(m) => <TabMenu store={props.store} {...m()} close={() => setMenu(undefined)} />}</Show>
    <div class="flex h-8 shrink-0 items-end gap-1 overflow-x-auto px-2" role="tablist"
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        if (e.target === e.currentTarget && dragged) props.store.moveTab(dragged, undefined, false);
        dropped = true;
      }}>
      <For each={props.store.tabs()}>
        {(tab) => (
          <div
            role="tab"
            aria-selected={tab.isActive}
            draggable="true"
            class={`flex max-w-48 items-center gap-2 truncate rounded-t px-3 py-1 text-xs ${tab.isActive ? "bg-base-200 text-strong" : "opacity-70"}`}
            onClick={() => props.store.switchTab(tab.id)}
            onContextMenu={(e) => setMenu({ id: tab.id, x: e.clientX, y: e.clientY })}
            onAuxClick={(e) => {
              if (e.button === 1 && props.store.tabs().length > 1) props.store.closeTab(tab.id);
            }}
            onDragStart={() => {
              dragged = tab.id;
              dropped = false;
            }}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => {
              e.stopPropagation();
              dropped = true;
              const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
              if (dragged) props.store.moveTab(dragged, tab.id, e.clientX > box.left + box.width / 2);
            }}
            onDragEnd={(e) => {
              const outside = e.clientX < 0 || e.clientY < 0 || e.clientX > innerWidth || e.clientY > innerHeight;
              if (!dropped && outside) props.store.tearOff(tab.id);
              dragged = undefined;
            }}
          >
            <span class="truncate">{tab.title || tab.id}</span>
            <button aria-label="Close tab" onClick={(e) => { e.stopPropagation(); props.store.closeTab(tab.id); }}>×</button>
          </div>
        )}
      </For>
      <button class="px-2 text-sm" title="New Tab" disabled={props.store.tabs().length >= MAX_TABS}
        onClick={() => { const id = props.store.selectedId(); if (id) props.store.duplicateTab(id); }}>+</button>
    </div>
    </>
  );
}

// Each tab's action bar, above its tab strip, where its view puts the buttons of what it shows;
// kept by tab id so that what a view put there stays while the tab lives.
function ActionBarSlots(props: { store: TabStore }) {
  const ids = createMemo(() => props.store.tabs().map((t) => t.id), undefined, {
    equals: (a, b) => a.length === b.length && a.every((x, i) => x === b[i]),
  });
  return (
    <div class="flex shrink-0 items-center">
      <For each={ids()}>
        {(id) => <div id={`action-bar-${id}`} class="flex items-center gap-1" hidden={props.store.selectedId() !== id} />}
      </For>
    </div>
  );
}

function TabKeys(props: { store: TabStore }) {
  const s = props.store;
  registerShortcut(["Ctrl", "Tab"], () => s.selectRelative(1));
  registerShortcut(["Ctrl", "Shift", "Tab"], () => s.selectRelative(-1));
  registerShortcut(["Meta", "T"], () => {
    const id = s.selectedId();
    if (id) s.duplicateTab(id);
  });
  for (let i = 1; i <= 9; i++) registerShortcut(["Meta", String(i)], () => s.selectIndex(i - 1));
  registerShortcut(["Alt", "←"], () => s.back());
  registerShortcut(["Alt", "→"], () => s.forward());
  return null;
}

// The explorer of one set of contexts: its tabs and their views.
export function Explorer() {
  const location = useLocation();
  const store = windowTabStore();
  // The tabs' ids change only when tabs open, close or move; a title or a
  // namespace change (often made while a view first renders) must not run
  // the list of tab screens again, which would mount that view twice.
  const tabIds = createMemo(() => store.tabs().map((t) => t.id), undefined, {
    equals: (a, b) => a.length === b.length && a.every((id, i) => id === b[i]),
  });

  const preferences = usePreferences();

  // The route's contexts are remembered each time they change, not only when
  // the explorer first shows.
  createEffect(
    on(
      () => location.pathname.split("/")[2] ?? "",
      (segment) => {
        const contexts = parseContextsSegment(segment);
        if (contexts.length > 0) void writeConnectedContexts(diskCache(), contexts);
      },
    ),
  );

  // A window without a tab opens one from its address, or at the initial view
  // of the preferences once they are read.
  createEffect(() => {
    if (store.tabs().length > 0) return;
    const query = untrack(() => queryMap(location.search));
    if (!query.path && !preferences.loaded()) return;
    const first = firstTabOf(query, readInitialView(preferences.preferences()));
    store.openTab(first.path, first.namespaces);
  });

  const onVisibility = () => store.setPageVisible(document.visibilityState !== "hidden");
  document.addEventListener("visibilitychange", onVisibility);
  const mouse = createMouseNavigation(store);
  window.addEventListener("mouseup", mouse);
  onCleanup(() => {
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("mouseup", mouse);
  });

  createEffect(() => {
    void setWindowTitle(store.current().windowTitle || PRODUCT_NAME).catch(() => {});
  });

  return (
    <TabsContext.Provider value={store}>
      <CustomResourcesProvider contexts={useContexts().selectedContextNames}>
        <TabKeys store={store} />
        <CommandPalette />
        <ActionDialogs />
        <CreateResourceHost />
        <div class="flex h-full flex-col" data-testid="explorer">
          <div class="flex h-7 shrink-0 items-center gap-2 px-20 text-xs" data-drag-region>
            <span class="ml-auto" />
            <ActionBarSlots store={store} />
            <SettingsButton />
          </div>
          <Show when={store.tabs().length >= 2}>
            <TabBar store={store} />
          </Show>
          <div class="flex min-h-0 flex-1">
            <Sidebar />
            <div class="min-h-0 min-w-0 flex-1">
              <For each={tabIds()}>{(id) => <TabContent id={id} store={store} />}</For>
            </div>
          </div>
          <Show when={preferences.preferences().terminal.program === "InApp"}>
            <TerminalDock />
          </Show>
        </div>
      </CustomResourcesProvider>
    </TabsContext.Provider>
  );
}
