import { useLocation, useNavigate } from "@solidjs/router";
import { IconLayoutGrid, IconList, IconRefresh, IconSettings, IconTag } from "@tabler/icons-solidjs";
import { createEffect, createMemo, createSignal, For, onMount, Show } from "solid-js";
import { notify } from "./command/notify";
import { windowTabStore } from "./tabs/tabsContext";
import { registerShortcut } from "./frame/shortcutsContext";
import { setTitleOutsideTabs } from "./frame/titles";
import { log, windowLabel } from "./ipc";
import { PRODUCT_NAME } from "./product";
import { diskCache } from "./state/diskCache";
import { keys } from "./state/keys";
import { persistedValue } from "./state/persisted";
import { chosenContexts, CommaInNameError, connection, reconnectContexts, shouldReconnect } from "./contexts/connect";
import { ContextIcon, ContextIcons } from "./contexts/ContextIcon";
import { useContexts } from "./contexts/ContextsProvider";
import { countText, plural } from "./components/plural";
import type { ContextEntry } from "./contexts/list";
import { keepUnchanged, pickerEntries, searchContexts, type Entry } from "./contexts/pickerEntries";
import { movedFocus, MOVE_KEYS, type Layout } from "./contexts/pickerKeys";
import { openSettings } from "./settings/tabs";
import { usePreferences } from "./preferences/PreferencesProvider";
import { VersionButton } from "./updates/VersionButton";

// Reconnecting happens at most once per window page.
let reconnectTried = false;

function useConnect() {
  const navigate = useNavigate();
  const preferences = usePreferences();
  return (chosen: ContextEntry[]) => {
    try {
      const to = connection(chosen, diskCache(), preferences.preferences().initialView);
      if (!to) return;
      // The tab goes in first, so that the explorer does not open one of its own.
      windowTabStore().openTab(to.tabPath, to.namespaces);
      navigate(to.url);
    } catch (e) {
      if (!(e instanceof CommaInNameError)) throw e;
      notify.warning("Cannot connect", `${e.names.map((n) => `'${n}'`).join(", ")}: a context name holding "," cannot be part of the address.`);
    }
  };
}

function Duplicates(props: { names: string[] }) {
  return (
    <div class="rounded-md border border-amber-500/40 bg-amber-500/10 p-3 text-sm text-amber-500" data-testid="duplicates">
      <p class="font-medium">
        You have {props.names.length} duplicate {plural("context", props.names.length)} in your Kubeconfig files.
      </p>
      <p class="opacity-90">To avoid mistakes and accidental connections to the wrong cluster, it's recommended to delete or rename them.</p>
      <p class="mt-1 font-mono text-xs">Duplicate: {props.names.join(", ")}</p>
    </div>
  );
}

function NoContexts() {
  return (
    <div class="flex flex-col items-center gap-3 py-16 text-center" data-testid="no-contexts">
      <h2 class="text-xl font-semibold text-strong">No contexts</h2>
      <p class="text-sm">
        {PRODUCT_NAME} did not find any Kubernetes context
        <br />
        in <code>$TESSARYNCONFIG</code>, <code>$KUBECONFIG</code> or <code>~/.kube/config</code>.
      </p>
      <button class="rounded bg-accent px-4 py-1.5 text-sm text-white" onClick={() => openSettings("kubeconfig")}>
        Configure Kubeconfig
      </button>
    </div>
  );
}

function EntryCard(props: { entry: Entry; selected: boolean; focused: boolean; onClick: () => void; onDblClick: () => void }) {
  let el: HTMLButtonElement | undefined;
  createEffect(() => {
    if (props.focused) el?.scrollIntoView?.({ block: "nearest" });
  });
  return (
    <button
      ref={el}
      class={`relative flex items-center gap-3 overflow-hidden rounded-md border px-3 py-2.5 text-left ${
        props.focused ? "border-accent" : "border-soft/15"
      } ${props.selected ? "bg-green-500/10" : "bg-base-200 hover:bg-soft/10"}`}
      data-entry={props.entry.id}
      data-selected={props.selected ? "true" : undefined}
      data-focused={props.focused ? "true" : undefined}
      onClick={() => props.onClick()}
      onDblClick={() => props.onDblClick()}
    >
      <Show when={props.selected}>
        <span class="absolute top-0 bottom-0 left-0 w-1 bg-green-500" />
      </Show>
      <Show
        when={props.entry.tag}
        fallback={
          <>
            <ContextIcon name={props.entry.id} size={28} />
            <span class="min-w-0">
              <span class="block truncate text-sm font-medium text-strong">{props.entry.id}</span>
              <span class="block truncate text-xs opacity-60">{props.entry.context?.cluster}</span>
            </span>
          </>
        }
      >
        {(tag) => (
          <>
            <ContextIcons names={props.entry.members.map((c) => c.name)} size={28} />
            <span class="min-w-0">
              <span class="flex items-center gap-1 truncate text-sm font-medium text-strong">
                <IconTag size={14} />
                {tag()}
              </span>
              <span class="block text-xs opacity-60">{countText(props.entry.members.length, "context")}</span>
            </span>
          </>
        )}
      </Show>
    </button>
  );
}

// The start screen of a window: choose contexts and connect.
export function ContextPicker() {
  const ctx = useContexts();
  const location = useLocation();
  const preferences = usePreferences();
  const connect = useConnect();
  const [search, setSearch] = createSignal("");
  const [selection, setSelection] = createSignal<string[]>([]);
  const [focus, setFocus] = createSignal<number>();
  const [layout, setLayout] = persistedValue<Layout>(keys.contextSelectorViewMode, "grid");
  let searchField: HTMLInputElement | undefined;

  onMount(() => {
    windowTabStore().closeAllTabs();
    setTitleOutsideTabs("Context Selector", 0);
    searchField?.focus();
    const count = ctx.contexts().length;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => void log("debug", `window ${windowLabel()} rendered; list_contexts answered ${count} contexts`).catch(() => {})),
    );
  });

  const shown = createMemo(() => searchContexts(ctx.contexts(), search()));
  const entries = createMemo<Entry[]>((previous) => keepUnchanged(previous ?? [], pickerEntries(shown())));
  createEffect(() => {
    search();
    setFocus(undefined);
  });

  createEffect(() => {
    const prefs = preferences.loaded() ? preferences.preferences() : undefined;
    if (reconnectTried || prefs === undefined || ctx.contexts().length === 0) return;
    reconnectTried = true;
    const startup = (prefs as { startupBehaviour?: string }).startupBehaviour;
    if (shouldReconnect(location.search, startup)) connect(reconnectContexts(diskCache(), ctx.contexts()));
  });

  const isSelected = (id: string) => selection().includes(id);
  const toggle = (id: string) => setSelection((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id]));
  const connectSelection = () => connect(chosenContexts(selection(), ctx.contexts()));
  const addAndConnect = (id: string) => {
    if (!isSelected(id)) setSelection((s) => [...s, id]);
    connectSelection();
  };

  registerShortcut(["Esc"], () => setSelection([]));
  registerShortcut(["Meta", "A"], () => {
    const names = shown().map((c) => c.name);
    const all = ctx.contexts().every((c) => isSelected(c.name));
    setSelection(all ? [] : names);
  });
  registerShortcut(["Enter"], () => {
    const at = focus();
    const entry = at === undefined ? undefined : entries()[at];
    if (entry) addAndConnect(entry.id);
    else connectSelection();
  });
  for (const key of MOVE_KEYS)
    registerShortcut([key], (e) => {
      const next = movedFocus(focus(), e.key, layout(), entries().length);
      if (next === undefined) return false;
      setFocus(next);
    });

  return (
    <main class="flex h-full flex-col" data-testid="context-picker">
      <div class="flex h-9 shrink-0 items-center justify-end px-3" data-drag-region>
        <button title="Settings" aria-label="Settings" class="opacity-70 hover:opacity-100" onClick={() => openSettings("general")}>
          <IconSettings size={18} />
        </button>
      </div>
      <div class="mx-auto flex w-full max-w-4xl min-h-0 flex-1 flex-col gap-4 px-6 pb-6">
        <header class="flex flex-col gap-3">
          <div class="flex items-center gap-3">
            <span class="flex h-10 w-10 items-center justify-center rounded-lg bg-accent text-xl font-bold text-white">T</span>
            <div>
              <h1 class="text-2xl font-semibold text-strong">{PRODUCT_NAME}</h1>
              <p class="text-sm opacity-70">Select one or more contexts to get started</p>
            </div>
          </div>
          <div class="flex items-center gap-2">
            <input
              ref={searchField}
              class="min-w-0 flex-1 rounded-md border border-soft/20 bg-base-200 px-3 py-1.5 text-sm outline-none focus:border-accent"
              placeholder="Search"
              value={search()}
              onInput={(e) => setSearch(e.currentTarget.value)}
            />
            <div class="flex overflow-hidden rounded-md border border-soft/20">
              <button title="Grid" aria-pressed={layout() === "grid"} class={`px-2 py-1.5 ${layout() === "grid" ? "bg-soft/15" : ""}`} onClick={() => setLayout("grid")}>
                <IconLayoutGrid size={16} />
              </button>
              <button title="List" aria-pressed={layout() === "list"} class={`px-2 py-1.5 ${layout() === "list" ? "bg-soft/15" : ""}`} onClick={() => setLayout("list")}>
                <IconList size={16} />
              </button>
            </div>
            <button class="flex items-center gap-1 rounded-md border border-soft/20 px-3 py-1.5 text-sm" onClick={() => void ctx.refetchAllContexts()}>
              <IconRefresh size={16} /> Reload
            </button>
          </div>
        </header>
        <Show when={ctx.duplicatedContexts().length > 0}>
          <Duplicates names={ctx.duplicatedContexts()} />
        </Show>
        <Show when={ctx.contexts().length > 0} fallback={<NoContexts />}>
          <Show
            when={entries().length > 0}
            fallback={
              <div class="py-12 text-center" data-testid="no-match">
                <p class="font-medium text-strong">No contexts found</p>
                <p class="text-sm opacity-70">Try a different search term.</p>
              </div>
            }
          >
            <div
              class={`grid min-h-0 content-start gap-2 overflow-y-auto p-0.5 ${layout() === "grid" ? "grid-cols-3" : "grid-cols-1"}`}
              data-testid="entries"
              data-layout={layout()}
            >
              <For each={entries()}>
                {(entry, i) => (
                  <EntryCard
                    entry={entry}
                    selected={isSelected(entry.id)}
                    focused={focus() === i()}
                    onClick={() => toggle(entry.id)}
                    onDblClick={() => addAndConnect(entry.id)}
                  />
                )}
              </For>
            </div>
          </Show>
          <div class="flex justify-end">
            <button class="rounded-md bg-accent px-5 py-1.5 text-sm font-medium text-white disabled:opacity-40" disabled={selection().length === 0} onClick={connectSelection}>
              Connect
            </button>
          </div>
        </Show>
      </div>
      <div class="flex shrink-0 justify-end px-3 pb-2">
        <VersionButton />
      </div>
    </main>
  );
}
