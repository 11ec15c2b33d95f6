import { createMemo, Show, type JSX } from "solid-js";
import type { TabViewProps } from "../explorer/views";
import { DeleteButton } from "../actions/PageButtons";
import { ActionBar } from "../detail/ActionBar";
import { DetailFrame } from "../detail/DetailFrame";
import { DetailTabs } from "../detail/DetailTabs";
import { MetadataPanel } from "../detail/MetadataPanel";
import { YamlTab } from "../detail/YamlTab";
import { objectRefOf } from "../detail/pageParts";
import { convertRow } from "../watch/converters";
import { useResourceObject } from "../watch/useResourceObject";
import type { ObjectRef, Row, WatchedObject } from "../watch/types";

export interface PageParts {
  object: WatchedObject;
  row: Row;
  ref: ObjectRef;
}

// The page of one kind: its overview under the metadata, then YAML and Events.
export function KindPage(props: {
  view: TabViewProps;
  apiVersion: string;
  kind: string;
  overview: (parts: PageParts) => JSX.Element;
  // Below the metadata, outside the overview grid (child lists, grouped tables).
  below?: (parts: PageParts) => JSX.Element;
  // Buttons of the action bar before "Delete".
  actions?: (parts: PageParts) => JSX.Element;
}) {
  const ref = createMemo(() => objectRefOf({ ...props.view.params, apiVersion: props.apiVersion, kind: props.kind }), undefined, {
    equals: (a, b) => JSON.stringify(a) === JSON.stringify(b),
  });
  const object = useResourceObject(ref, { isSleeping: props.view.isSleeping });
  const parts = createMemo((): PageParts | undefined => {
    const o = object.resource;
    return o ? { object: o, row: convertRow(o, undefined), ref: ref() } : undefined;
  });
  return (
    <DetailFrame view={props.view} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <ActionBar tabId={props.view.tabId}>
        <Show when={props.actions && parts()}>{(p) => props.actions!(p())}</Show>
        <DeleteButton object={ref()} />
      </ActionBar>
      <DetailTabs tabs={["Overview", "YAML", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <div class="flex flex-col gap-4 p-3" data-testid="overview">
            <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
            <Show when={parts()}>
              {(p) => (
                <>
                  {props.overview(p())}
                  {props.below?.(p())}
                </>
              )}
            </Show>
          </div>
        </DetailTabs.Content>
        <DetailTabs.Content name="YAML">
          <Show when={object.resource}>{(o) => <YamlTab object={o()} />}</Show>
        </DetailTabs.Content>
        <DetailTabs.Content name="Events">
          <div class="p-3" data-testid="events-slot" />
        </DetailTabs.Content>
      </DetailTabs>
    </DetailFrame>
  );
}
