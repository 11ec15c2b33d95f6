import { IconX } from "@tabler/icons-solidjs";
import { createMemo, createSignal, For, Match, Show, Switch } from "solid-js";
import { keysLabel } from "../frame/platform";
import { registerShortcut } from "../frame/shortcutsContext";
import { dropdownView, selectionLabel, type DropdownEntry } from "./dropdown";

interface NamespaceSelectorProps {
  known: string[];
  loading: boolean;
  available: boolean;
  selected: string[];
  onChange: (namespaces: string[]) => void;
}

const SHORTCUT = ["Meta", "N"];

// The tab's namespaces: a text box over a drop-down of the known names.
export function NamespaceSelector(props: NamespaceSelectorProps) {
  let input!: HTMLInputElement;
  const [open, setOpen] = createSignal(false);
  const [query, setQuery] = createSignal("");
  const [atOpen, setAtOpen] = createSignal<string[]>([]);
  const [pages, setPages] = createSignal(1);
  const [highlight, setHighlight] = createSignal(-1);
  const view = createMemo(() => dropdownView(props.known, atOpen(), query(), pages()));

  registerShortcut(SHORTCUT, () => {
    if (!props.available) return false;
    input.focus();
    return true;
  });

  const show = () => {
    if (open()) return;
    setAtOpen(props.selected);
    setPages(1);
    setHighlight(-1);
    setOpen(true);
  };
  const close = () => {
    setOpen(false);
    setQuery("");
  };
  const toggle = (name: string) =>
    props.onChange(props.selected.includes(name) ? props.selected.filter((n) => n !== name) : [...props.selected, name]);
  const addAll = (names: string[]) => props.onChange([...new Set([...props.selected, ...names])]);

  // A chosen entry: "only" replaces the selection, otherwise it toggles.
  const choose = (entry: DropdownEntry, only: boolean) => {
    if (entry.type === "all") props.onChange([]);
    else if (entry.type === "matching") addAll(entry.names);
    else if (only) props.onChange([entry.name]);
    else toggle(entry.name);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const entries = view().entries;
    switch (e.key) {
      case "ArrowDown":
      case "ArrowUp":
        e.preventDefault();
        show();
        if (entries.length > 0) setHighlight((h) => (e.key === "ArrowDown" ? Math.min(entries.length - 1, h + 1) : Math.max(0, h - 1)));
        return;
      case " ":
        if (highlight() < 0) return;
        e.preventDefault();
        choose(entries[highlight()], false);
        return;
      case "Enter": {
        e.preventDefault();
        const entry = entries[highlight()];
        if (entry) choose(entry, true);
        else if (query().trim() !== "") props.onChange([query().trim()]);
        close();
        input.blur();
        return;
      }
      case "Tab":
        close();
        return;
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        if (query() !== "") setQuery("");
        else {
          close();
          input.blur();
        }
        return;
    }
  };

  return (
    <div class="relative flex items-center" data-testid="namespace-selector">
      <input
        ref={input}
        type="text"
        role="combobox"
        aria-expanded={open()}
        aria-label="Switch Namespace"
        title={`Switch Namespace ${keysLabel(SHORTCUT)}`}
        placeholder="All namespaces"
        disabled={!props.available}
        class="h-6 w-44 rounded border border-line bg-transparent px-2 pr-6 text-xs outline-none focus:border-accent disabled:opacity-50"
        value={open() ? query() : selectionLabel(props.selected)}
        onFocus={show}
        onBlur={(e) => {
          if (!(e.relatedTarget instanceof Node && e.currentTarget.parentElement?.contains(e.relatedTarget))) close();
        }}
        onInput={(e) => {
          show();
          setQuery(e.currentTarget.value);
          setPages(1);
          setHighlight(-1);
        }}
        onKeyDown={onKeyDown}
      />
      <Switch>
        <Match when={props.loading}>
          <span data-testid="namespaces-loading" class="absolute right-1.5 h-3 w-3 animate-spin rounded-full border border-soft/30 border-t-accent" />
        </Match>
        <Match when={props.selected.length > 0}>
          <button type="button" aria-label="Clear namespaces" class="absolute right-1 text-muted hover:text-current" onClick={() => props.onChange([])}>
            <IconX size={12} />
          </button>
        </Match>
      </Switch>
      <Show when={open()}>
        <div
          role="listbox"
          tabIndex={-1}
          data-testid="namespace-dropdown"
          class="absolute top-7 left-0 z-40 max-h-96 w-64 overflow-auto rounded border border-line bg-base-100 py-1 text-xs shadow-lg"
          onMouseDown={(e) => e.preventDefault()}
        >
          <Show
            when={!view().noMatch}
            fallback={
              <div class="px-2 py-1 text-muted">
                <div>No namespaces match your search.</div>
                <div>
                  Press Enter to select <span class="text-current">"{query().trim()}"</span>
                </div>
              </div>
            }
          >
            <For each={view().entries}>
              {(entry, i) => (
                <div
                  role="option"
                  aria-selected={entry.type === "namespace" && props.selected.includes(entry.name)}
                  data-highlighted={highlight() === i() ? "" : undefined}
                  class="flex cursor-pointer items-center gap-2 px-2 py-0.5 hover:bg-soft/10 data-highlighted:bg-accent/15"
                  onClick={(e) => choose(entry, !e.shiftKey)}
                >
                  <Switch>
                    <Match when={entry.type === "all"}>
                      <span>All namespaces</span>
                    </Match>
                    <Match when={entry.type === "matching"}>
                      <span>Select all matching</span>
                    </Match>
                    <Match when={entry.type === "namespace" && entry}>
                      {(ns) => (
                        <>
                          <input
                            type="checkbox"
                            tabIndex={-1}
                            checked={props.selected.includes(ns().name)}
                            onClick={(e) => {
                              e.stopPropagation();
                              toggle(ns().name);
                            }}
                          />
                          <span class="truncate">{ns().name}</span>
                        </>
                      )}
                    </Match>
                  </Switch>
                </div>
              )}
            </For>
            <Show when={view().more > 0}>
              <button type="button" class="w-full px-2 py-1 text-left text-accent hover:underline" onClick={() => setPages((p) => p + 1)}>
                +{view().more} other namespaces
              </button>
            </Show>
          </Show>
        </div>
      </Show>
    </div>
  );
}
