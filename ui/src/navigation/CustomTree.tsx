import { IconLoader2, IconRefresh } from "@tabler/icons-solidjs";
import { createMemo, createSignal, For, Show } from "solid-js";
import { useCustomResources } from "../customresources/useCustomResources";
import { CrdIcon } from "./CrdIcon";
import { customNavGroups, type CustomNavGroup } from "./customGroups";
import { isSelectedPath } from "./groups";
import { NavLink } from "./NavLink";
import { SidebarGroup } from "./SidebarGroup";

function holds(g: CustomNavGroup, current: string): boolean {
  return g.kinds.some((k) => isSelectedPath(current, k.path)) || g.nested.some((n) => holds(n, current));
}

function GroupKinds(props: { group: CustomNavGroup; current: () => string; nested?: boolean }) {
  return (
    <For each={props.group.kinds}>
      {(k) => <NavLink label={k.label} sublabel={k.sublabel} path={k.path} nested={props.nested} selected={isSelectedPath(props.current(), k.path)} />}
    </For>
  );
}

// The custom kinds of the selected clusters, filtered by kind name.
export function CustomTree(props: { current: () => string }) {
  const custom = useCustomResources();
  const [filter, setFilter] = createSignal("");
  const any = () => Object.keys(custom.customApiGroups()).length > 0;
  const groups = createMemo(() => customNavGroups(custom.customApiGroups(), filter()));
  return (
    <Show when={any()}>
      <div class="mt-2 border-t border-soft/10 pt-2" data-testid="custom-tree">
        <div class="mb-1 flex items-center gap-1 px-1">
          <input
            class="min-w-0 flex-1 rounded bg-soft/10 px-1.5 py-0.5 text-xs"
            placeholder="Filter CRDs..."
            value={filter()}
            onInput={(e) => setFilter(e.currentTarget.value)}
          />
          <button class="rounded p-0.5 disabled:opacity-40" title="Refresh CRDs" aria-label="Refresh CRDs" disabled={custom.loading()} onClick={() => void custom.refetch()}>
            <Show when={custom.loading()} fallback={<IconRefresh size={13} />}>
              <IconLoader2 size={13} class="animate-spin" data-testid="crds-loading" />
            </Show>
          </button>
        </div>
        <Show when={groups().length > 0} fallback={<p class="px-2 py-1 text-xs text-muted">No CRDs match "{filter()}"</p>}>
          <For each={groups()}>
            {(g) => (
              <SidebarGroup
                label={g.label}
                icon={<CrdIcon group={g.label} iconUrls={g.apiGroups.flatMap((a) => custom.customApiGroups()[a]?.map((k) => k.iconUrl) ?? [])} />}
                holdsSelected={() => holds(g, props.current())}
                showOpen={() => filter() !== ""}
              >
                <GroupKinds group={g} current={props.current} />
                <For each={g.nested}>
                  {(n) => (
                    <div class="ml-3">
                      <SidebarGroup label={n.label} holdsSelected={() => holds(n, props.current())} showOpen={() => filter() !== ""}>
                        <GroupKinds group={n} current={props.current} nested />
                      </SidebarGroup>
                    </div>
                  )}
                </For>
              </SidebarGroup>
            )}
          </For>
        </Show>
      </div>
    </Show>
  );
}
