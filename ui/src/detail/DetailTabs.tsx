import { createContext, createMemo, For, Show, useContext, type JSX } from "solid-js";
import { useTabs } from "../tabs/tabsContext";
import { registerShortcut } from "../frame/shortcutsContext";
import { badgeText } from "../events/query";
import { EventsTab, useWarningCount } from "../events/EventsTab";
import { DetailObjectContext, useDetailView } from "./viewContext";
import { EVENTS_TAB, isGroup, itemOf, pathWithTab, selectedTab, stepTab, tabNames, withEventsTab, type TabItem, type TabSpec } from "./tabList";

const SelectedTab = createContext<() => string | undefined>(() => undefined);

function Badge(props: { item: TabItem }) {
  return (
    <Show when={badgeText(props.item.badge?.() ?? 0)}>
      {(n) => <span class="ml-1 rounded-full bg-warn/20 px-1.5 text-[0.65rem] text-warn" data-testid="tab-badge">{n()}</span>}
    </Show>
  );
}

// Selects one of the page's tabs (a card's header choosing its container's tab).
export function useSelectTab(): (name: string) => void {
  const view = useDetailView();
  const store = useTabs();
  return (name) => {
    const path = store.tabs().find((t) => t.id === view.tabId)?.path;
    if (path !== undefined) store.navigateTo(pathWithTab(path, name), { replace: false });
  };
}

// The page's tabs, chosen by the `tab` query of the explorer tab's path.
// The Events tab, its warnings badge and its content are the same on every
// page: the view only decides where the tab goes.
export function DetailTabs(props: { tabs: TabSpec[]; children: JSX.Element }) {
  const view = useDetailView();
  const store = useTabs();
  const objectRef = useContext(DetailObjectContext);
  const warnings = objectRef() ? useWarningCount(() => objectRef()!, view.isSleeping) : () => 0;
  const tabs = createMemo(() =>
    withEventsTab(props.tabs).map((t) => {
      if (isGroup(t) || itemOf(t).name !== EVENTS_TAB) return t;
      const item = itemOf(t);
      return { ...item, badge: item.badge ?? warnings };
    }),
  );
  const selected = createMemo(() => selectedTab(tabs(), view.params.tab));

  function select(name: string | undefined, replace: boolean) {
    if (name === undefined || name === selected() || !tabNames(tabs()).includes(name)) return;
    const path = store.tabs().find((t) => t.id === view.tabId)?.path;
    if (path !== undefined) store.navigateTo(pathWithTab(path, name), { replace });
  }
  const known = (name: string) => tabNames(tabs()).includes(name);
  registerShortcut(["e"], () => (known("YAML") ? select("YAML", true) : false));
  registerShortcut(["l"], () => (known("Logs") ? select("Logs", true) : false));
  registerShortcut(["→"], () => select(stepTab(tabs(), selected() ?? "", 1), true));
  registerShortcut(["←"], () => select(stepTab(tabs(), selected() ?? "", -1), true));

  const tabClass = (on: boolean) =>
    `flex items-center gap-1 border-b-2 px-3 py-1.5 text-xs ${on ? "border-accent text-strong" : "border-transparent text-muted hover:text-strong"}`;

  return (
    <SelectedTab.Provider value={selected}>
      <div class="flex shrink-0 items-end gap-1 border-b border-line px-3" role="tablist" data-testid="detail-tabs">
        <For each={tabs()}>
          {(t) => {
            if (isGroup(t)) {
              const names = t.options.map((o) => itemOf(o).name);
              const on = () => names.includes(selected() ?? "");
              return (
                <select
                  data-tab-group={t.label}
                  class={`${tabClass(on())} bg-transparent`}
                  role="tab"
                  aria-selected={on()}
                  value={on() ? selected() : ""}
                  onChange={(e) => select(e.currentTarget.value, false)}
                >
                  <Show when={!on()}>
                    <option value="" disabled hidden>{t.label ?? names[0]}</option>
                  </Show>
                  <For each={names}>{(n) => <option value={n}>{n}</option>}</For>
                </select>
              );
            }
            const item = itemOf(t);
            return (
              <button role="tab" class={tabClass(selected() === item.name)} aria-selected={selected() === item.name} data-tab-name={item.name} onClick={() => select(item.name, false)}>
                {item.icon && <item.icon class="h-3.5 w-3.5" />}
                <span>{item.name}</span>
                <Badge item={item} />
              </button>
            );
          }}
        </For>
      </div>
      <div class="min-h-0 flex-1 overflow-auto">
        {props.children}
        <Show when={selected() === EVENTS_TAB && objectRef()}>
          {(ref) => (
            <div class="h-full" data-testid="tab-content" data-tab-content={EVENTS_TAB}>
              <EventsTab objectRef={ref()} isSleeping={view.isSleeping} />
            </div>
          )}
        </Show>
      </div>
    </SelectedTab.Provider>
  );
}

// What one tab shows, only while it is selected. The Events tab shows the
// same on every page, not what a view puts here.
DetailTabs.Content = function Content(props: { name: string; children: JSX.Element }) {
  const selected = useContext(SelectedTab);
  return (
    <Show when={props.name !== EVENTS_TAB && selected() === props.name}>
      <div class="h-full" data-testid="tab-content" data-tab-content={props.name}>
        {props.children}
      </div>
    </Show>
  );
};
