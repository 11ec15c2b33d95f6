import { createMemo, createSignal, For, Show } from "solid-js";
import { CollapsiblePanel } from "../../components/CollapsiblePanel";
import type { StatusColor } from "../../components/statusColor";
import { useCustomResources } from "../../customresources/useCustomResources";
import { createFilterCache, parseFilter, searchedValues, type Filter } from "../../filter";
import { diskCache } from "../../state/diskCache";
import { keys } from "../../state/keys";
import { ListView } from "../../table/ListView";
import { refOf } from "../../table/rowRef";
import { ContextMenu, type MenuAt } from "../../menus/ContextMenu";
import { isItem } from "../../menus/entries";
import { Open } from "../../actions/entries";
import { genericMenus } from "../../actions/menus";
import { FilterBox } from "../../table/FilterBox";
import { rowKey } from "../../table/selection";
import type { ColumnsDef } from "../../table/columns";
import { identityConverter, registerFallbackConverter } from "../../watch/converters";
import { useResourceList, type Row } from "../../watch";
import { statusColumn } from "../../kindkit/cells";
import { kindColumnsDef } from "../../kindkit/kindList";
import { groupListId, NAMESPACE_GROUPS, readExpanded, statusTally, type ResourceGroup } from "./groups";

const columnsOf = new Map<string, ColumnsDef>();
function groupColumns(g: ResourceGroup): ColumnsDef {
  let def = columnsOf.get(groupListId(g));
  if (!def) {
    def = g.list?.columnsDef() ?? kindColumnsDef({ apiVersion: g.apiVersion, kind: g.kind, namespaced: true, columns: g.colors ? { status: statusColumn(g.colors) } : {} });
    columnsOf.set(groupListId(g), def);
  }
  return def;
}

const BAR: Record<StatusColor, string> = {
  success: "bg-status-success",
  warning: "bg-status-warning",
  error: "bg-status-error",
  info: "bg-status-info",
  muted: "bg-status-muted",
};

function StatusBar(props: { rows: Row[]; group: ResourceGroup }) {
  const tally = createMemo(() => (props.group.colors ? statusTally(props.rows.map((r) => String(r.status ?? "Unknown"))) : []));
  const total = () => Math.max(1, props.rows.length);
  return (
    <Show when={tally().length > 0}>
      <span class="flex h-1.5 w-24 overflow-hidden rounded bg-soft/20" title={tally().map((t) => `${t.count} ${t.status}`).join("\n")} data-testid="status-bar">
        <For each={tally()}>
          {(t) => <span class={BAR[props.group.colors!(t.status)]} style={{ width: `${(t.count / total()) * 100}%` }} />}
        </For>
      </span>
    </Show>
  );
}

function Group(props: { group: ResourceGroup; context: string; namespace: string; filter: Filter; expanded: boolean; onToggle: (v: boolean) => void }) {
  // Kinds whose modules are not loaded (custom kinds) show their base rows.
  registerFallbackConverter(props.group.apiVersion, props.group.kind, identityConverter);
  const columnsDef = groupColumns(props.group);
  const list = useResourceList(props.group.apiVersion, props.group.kind, columnsDef, {
    contexts: () => [props.context],
    namespaces: () => [props.namespace],
  });
  const cache = createFilterCache();
  const columns = Object.entries(columnsDef).map(([key, def]) => ({ key, filterable: def.filterable }));
  const rows = createMemo(() => {
    const all = list.state.rows;
    cache.retain(all.map(rowKey));
    if (props.filter.text.trim() === "") return all;
    const scope = { columns, contexts: 1, namespaces: 1 };
    return all.filter((row) => cache.matches(props.filter, rowKey(row), searchedValues(row, props.filter, scope)));
  });
  const loading = () => list.status.loading;
  const [menu, setMenu] = createSignal<MenuAt>();
  const actions = props.group.list?.menuActions ?? genericMenus;
  const openMenu = (e: MouseEvent, row: Row) => {
    e.preventDefault();
    const ref = refOf(row, props.group.apiVersion, props.group.kind);
    const own = actions.single(ref, row);
    const entries = own.some((entry) => isItem(entry) && entry.label === "Open") ? own : [...Open(ref), ...own];
    setMenu({ x: e.clientX, y: e.clientY, entries });
  };
  return (
    <Show when={loading() || rows().length > 0}>
      <CollapsiblePanel
        testId={`group-${props.group.kind}`}
        title={props.group.title}
        expanded={props.expanded}
        onToggle={props.onToggle}
        headerEnd={
          <>
            <StatusBar rows={rows()} group={props.group} />
            <Show when={!loading()} fallback={<span class="h-3 w-3 animate-spin rounded-full border-2 border-line border-t-accent" data-testid="group-spinner" />}>
              <span class="text-xs text-muted tabular-nums" data-testid="group-count">
                {rows().length}
              </span>
            </Show>
          </>
        }
      >
        <div style={{ height: `${Math.min(20, rows().length + 1) * 2 + 1}rem` }}>
          <ListView listId={groupListId(props.group)} kind={props.group.kind} columnsDef={columnsDef} list={list} contexts={[""]} namespaces={[""]} rows={rows()} onRowContextMenu={openMenu} />
        </div>
        <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
      </CollapsiblePanel>
    </Show>
  );
}

// Every kind of resource in one namespace, one collapsible group per kind.
export function NamespaceResources(props: { context: string; namespace: string }) {
  const custom = useCustomResources();
  const key = () => keys.namespaceResourcesExpanded(props.context, props.namespace);
  const [expanded, setExpanded] = createSignal(readExpanded(diskCache().getItem(key())));
  const [text, setText] = createSignal("");
  const [query, setQuery] = createSignal("");
  const filter = createMemo(() => parseFilter(query()));
  const groups = createMemo(() =>
    NAMESPACE_GROUPS.filter((g) => {
      if (!g.custom) return true;
      const [group, version] = g.apiVersion.split("/");
      return custom.getCustomResource(group, version, g.kind) !== undefined;
    }),
  );
  const store = (next: Set<string>) => {
    setExpanded(next);
    void diskCache().setItem(key(), JSON.stringify([...next]));
  };
  const allOpen = () => groups().every((g) => expanded().has(g.kind));
  return (
    <div class="flex flex-col gap-2" data-testid="namespace-resources">
      <div class="flex items-center gap-2 text-xs">
        <FilterBox value={text()} onInput={setText} onCommit={setQuery} />
        <button
          type="button"
          class="rounded border border-line px-2 py-0.5 hover:bg-soft/10"
          onClick={() => store(allOpen() ? new Set() : new Set(groups().map((g) => g.kind)))}
        >
          {allOpen() ? "Collapse All" : "Expand All"}
        </button>
      </div>
      <For each={groups()}>
        {(g) => (
          <Group
            group={g}
            context={props.context}
            namespace={props.namespace}
            filter={filter()}
            expanded={expanded().has(g.kind)}
            onToggle={(open) => {
              const next = new Set(expanded());
              if (open) next.add(g.kind);
              else next.delete(g.kind);
              store(next);
            }}
          />
        )}
      </For>
    </div>
  );
}
