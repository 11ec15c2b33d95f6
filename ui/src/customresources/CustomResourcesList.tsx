import { createMemo, Show } from "solid-js";
import { TabLink } from "../components/TabLink";
import type { TabViewProps } from "../tabs/views";
import { objectLink } from "../routes/tabPath";
import { emptyText } from "../table/count";
import { ResourceList } from "../kindkit/ResourceList";
import { useCustomResources } from "./useCustomResources";
import { descriptorColumnsDef } from "./descriptorColumns";
import { descriptorOf, isFixedKind } from "./descriptors";
import "./converter";

function KindNotFound(props: { kind: string; groupVersion: string }) {
  return (
    <div class="flex h-full flex-col items-center justify-center gap-2" data-testid="kind-not-found">
      <p class="text-lg text-strong">Not Found</p>
      <p class="text-sm">
        <span class="font-medium">{props.kind}</span> <span class="text-muted">{props.groupVersion}</span>
      </p>
    </div>
  );
}

// The list of any kind without a view of its own: a built-in kind with fixed
// columns, or a custom kind with the printer columns of its definition.
export default function CustomResourcesList(props: TabViewProps) {
  const group = props.params.group ?? "";
  const version = props.params.version;
  const kind = props.params.kind;
  const apiVersion = group ? `${group}/${version}` : version;
  const custom = useCustomResources();
  const fixed = isFixedKind(apiVersion, kind);
  const found = () => (fixed ? undefined : custom.getCustomResource(group, version, kind));
  const descriptor = createMemo(() => {
    if (fixed) return descriptorOf(apiVersion, kind);
    const hit = found();
    return hit ? hit.descriptor : undefined;
    // A refresh that brings the same definition keeps the list as it is.
  }, undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });

  const empty = () => {
    const hit = found();
    return (
      <div class="flex flex-col items-center gap-2 p-8 text-sm" data-testid="empty-list">
        <p class="text-muted">{emptyText(kind)}</p>
        <Show when={hit}>
          {(h) => (
            <TabLink path={`/${objectLink(h().context, "apiextensions.k8s.io/v1", "CustomResourceDefinition", "", h().entry.name)}`}>
              View Resource Definition
            </TabLink>
          )}
        </Show>
      </div>
    );
  };

  return (
    <Show when={descriptor()} keyed fallback={<Show when={!custom.loading()}><KindNotFound kind={kind} groupVersion={apiVersion} /></Show>}>
      {(d) => (
        <ResourceList
          {...props}
          apiVersion={apiVersion}
          kind={kind}
          columnsDef={descriptorColumnsDef(d)}
          namespaced={d.scope === "Namespaced"}
          renderEmptyTable={fixed ? undefined : empty}
        />
      )}
    </Show>
  );
}
