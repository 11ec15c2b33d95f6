import { createMemo, Show } from "solid-js";
import { invoke } from "../../command";
import { objectRefOf } from "../../detail/CustomResourceView";
import { DetailTabs } from "../../detail/DetailTabs";
import { YamlTab } from "../../detail/YamlTab";
import type { ObjectRef, WatchedObject } from "../../watch";

// The page's object, from the route's parameters, of one kind.
export function usePageRef(params: Record<string, string>, apiVersion: string, kind: string) {
  return createMemo(() => objectRefOf({ ...params, apiVersion, kind }), undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
}

// The last two tabs of every workload page.
export function YamlAndEventsTabs(props: { object: WatchedObject | undefined }) {
  return (
    <>
      <DetailTabs.Content name="YAML">
        <Show when={props.object}>{(o) => <YamlTab object={o()} />}</Show>
      </DetailTabs.Content>
      <DetailTabs.Content name="Events">
        <div class="p-3" data-testid="events-slot" />
      </DetailTabs.Content>
    </>
  );
}

export function patchObject(ref: ObjectRef, body: unknown, strategy: "json" | "merge") {
  return invoke("patch_resource", {
    context: ref.context,
    apiVersion: ref.apiVersion,
    kind: ref.kind,
    namespace: ref.namespace ?? "",
    name: ref.name,
    body: JSON.stringify(body),
    strategy,
  });
}
