import { createMemo, Show, type Accessor, type JSX } from "solid-js";
import type { TabViewProps } from "../tabs/views";
import { objectRefOf, YamlTabContent } from "../detail/pageParts";
import { DetailFrame, type DetailFrameProps } from "../detail/DetailFrame";
import { ActionBar } from "../detail/ActionBar";
import { DeleteButton } from "../actions/PageButtons";
import { DetailTabs } from "../detail/DetailTabs";
import { MetadataPanel } from "../detail/MetadataPanel";
import { useResourceObject } from "../watch/useResourceObject";
import type { ObjectRef, WatchedObject } from "../watch/types";

interface KindPageProps {
  view: TabViewProps;
  apiVersion: string;
  kind: string;
  // Tabs between Overview and YAML (a Service's Logs).
  middleTabs?: { name: string; content: (object: Accessor<WatchedObject>, ref: ObjectRef) => JSX.Element }[];
  // The object as it changes: read it inside what is drawn, not once.
  overview: (object: Accessor<WatchedObject>, ref: ObjectRef) => JSX.Element;
  // Buttons of the action bar before Delete; `deletable` adds Delete.
  actions?: (ref: ObjectRef) => JSX.Element;
  deletable?: boolean;
  // Runs with the page's object for what the page keeps beside it (a list of
  // its children); what it returns refreshes the page's metrics.
  setup?: (object: Accessor<WatchedObject | undefined>, ref: Accessor<ObjectRef>) => { refreshMetrics?: DetailFrameProps["refreshMetrics"] };
}

// The page of one built-in kind: the metadata panel and the kind's overview,
// its YAML and its events.
export function KindPage(props: KindPageProps) {
  const ref = createMemo(() => objectRefOf({ ...props.view.params, apiVersion: props.apiVersion, kind: props.kind }), undefined, {
    equals: (a, b) => JSON.stringify(a) === JSON.stringify(b),
  });
  const object = useResourceObject(ref, { isSleeping: props.view.isSleeping });
  const extras = props.setup?.(() => object.resource, ref) ?? {};
  const tabs = () => ["Overview", ...(props.middleTabs ?? []).map((t) => t.name), "YAML", "Events"];
  return (
    <DetailFrame view={props.view} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} refreshMetrics={extras.refreshMetrics} restart={() => object.restart()}>
      <Show when={props.actions || props.deletable}>
        <ActionBar tabId={props.view.tabId}>
          {props.actions?.(ref())}
          <Show when={props.deletable}>
            <DeleteButton object={ref()} />
          </Show>
        </ActionBar>
      </Show>
      <DetailTabs tabs={tabs()}>
        <DetailTabs.Content name="Overview">
          <div class="flex flex-col gap-4 p-3" data-testid="overview">
            <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
            <Show when={object.resource}>{(o) => props.overview(o, ref())}</Show>
          </div>
        </DetailTabs.Content>
        {(props.middleTabs ?? []).map((t) => (
          <DetailTabs.Content name={t.name}>
            <Show when={object.resource}>{(o) => t.content(o, ref())}</Show>
          </DetailTabs.Content>
        ))}
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
