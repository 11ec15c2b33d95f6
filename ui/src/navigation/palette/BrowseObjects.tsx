import fuzzysort from "fuzzysort";
import { createEffect, createMemo, createSignal, on, Show } from "solid-js";
import { useContexts } from "../../contexts/ContextsProvider";
import { useTabs } from "../../tabs/tabsContext";
import { registerShortcut } from "../../frame/shortcutsContext";
import { objectLink, withLeadingSlash } from "../../routes/tabPath";
import { identityConverter, useResourceList, type Row } from "../../watch";
import { registerFallbackConverter } from "../../watch/converters";
import { canBrowse, moveSelection, PALETTE_SHOWN, type PaletteItem } from "./items";
import { Hints, PaletteList } from "./PaletteList";

const NAME_ONLY = { name: { title: "Name" } };

function browsedRows(rows: Row[], text: string): { shown: Row[]; total: number } {
  const needle = text.trim();
  if (needle === "") return { shown: rows.slice(0, PALETTE_SHOWN), total: rows.length };
  const found = fuzzysort.go(needle, rows, { keys: ["name", "namespace"], limit: PALETTE_SHOWN, threshold: 0 });
  return { shown: found.map((r) => r.obj), total: found.total };
}

// The objects of one kind over all namespaces of the selected contexts.
export function BrowseObjects(props: { item: PaletteItem; search: () => string; back: () => void; close: () => void }) {
  const item = props.item;
  if (!canBrowse(item)) return null;
  const { apiVersion, kind } = item.resource;
  // A kind whose own list has not loaded yet still gives rows of its names.
  registerFallbackConverter(apiVersion, kind, identityConverter);
  const tabs = useTabs();
  const { selectedContextNames } = useContexts();
  const list = useResourceList(apiVersion, kind, NAME_ONLY, { contexts: selectedContextNames, namespaces: () => [] });
  const [selected, setSelected] = createSignal(0);
  const view = createMemo(() => browsedRows(list.state.rows, props.search()));
  createEffect(on(props.search, () => setSelected(0), { defer: true }));
  const several = () => selectedContextNames().length > 1;
  const rows = () =>
    view().shown.map((r) => ({
      key: `${r.context}/${r.uid}`,
      label: r.name,
      sublabel: [r.namespace, several() ? r.context : ""].filter(Boolean).join(" · ") || undefined,
    }));
  const open = (i: number) => {
    const r = view().shown[i];
    if (!r) return;
    tabs.navigateTo(withLeadingSlash(objectLink(r.context, apiVersion, kind, r.namespace, r.name)));
    props.close();
  };
  const move = (key: string) => () => setSelected((i) => moveSelection(i, view().shown.length, key));
  registerShortcut(["↓"], move("ArrowDown"));
  registerShortcut(["↑"], move("ArrowUp"));
  registerShortcut(["PageDown"], move("PageDown"));
  registerShortcut(["PageUp"], move("PageUp"));
  registerShortcut(["Enter"], () => open(selected()));
  registerShortcut(["Esc"], () => props.back());
  registerShortcut(["Backspace"], () => (props.search() === "" ? props.back() : false));
  registerShortcut(["Tab"], () => true);

  const loading = () => list.state.rows.length === 0 && list.status.loading;
  return (
    <>
      <div class="flex items-center gap-3 border-b border-soft/10 px-3 py-1.5 text-xs" data-testid="palette-browse">
        <button class="text-accent" onClick={() => props.back()}>← Back</button>
        <span class="font-semibold text-strong">{item.label}</span>
        <Show when={view().total > PALETTE_SHOWN}>
          <span class="ml-auto text-muted">
            Showing {Math.min(PALETTE_SHOWN, view().shown.length)} of {view().total}
          </span>
        </Show>
      </div>
      <Show when={!loading()} fallback={<p class="px-3 py-3 text-sm text-muted">Loading {item.label}...</p>}>
        <PaletteList rows={rows()} selected={selected()} select={setSelected} open={open} />
      </Show>
      <Hints
        hints={[
          ...(view().shown.length > 1 ? ([["↑↓", "Navigate"]] as [string, string][]) : []),
          ...(view().shown[selected()] ? ([["Enter", "Open"]] as [string, string][]) : []),
          ["Esc", "Back"],
        ]}
      />
    </>
  );
}
