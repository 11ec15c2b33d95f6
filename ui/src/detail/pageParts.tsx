import { Show } from "solid-js";
import type { ObjectRef, WatchedObject } from "../watch/types";
import { DetailTabs } from "./DetailTabs";
import { YamlTab } from "./YamlTab";

// Parameters: apiVersion and kind (a dedicated kind's route), or group,
// version and kind (any other kind); context, namespace and name.
export function objectRefOf(params: Record<string, string>): ObjectRef {
  const apiVersion = params.apiVersion ?? (params.group ? `${params.group}/${params.version}` : params.version);
  const ref: ObjectRef = { context: params.context, apiVersion, kind: params.kind, name: params.name };
  if (params.namespace) ref.namespace = params.namespace;
  return ref;
}

// The "YAML" tab's content of every object's page (the frame's tabs add "Events" after it).
export function YamlTabContent(props: { object: WatchedObject | undefined }) {
  return (
    <DetailTabs.Content name="YAML">
      <Show when={props.object}>{(o) => <YamlTab object={o()} />}</Show>
    </DetailTabs.Content>
  );
}
