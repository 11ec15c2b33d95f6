import { createContext, createMemo, createSignal, onCleanup, Show, untrack, useContext, type JSX } from "solid-js";
import type { TabViewProps } from "../tabs/views";
import { DeleteButton } from "../actions/PageButtons";
import { ActionBar } from "../detail/ActionBar";
import { DetailFrame } from "../detail/DetailFrame";
import { DetailTabs } from "../detail/DetailTabs";
import { MetadataPanel } from "../detail/MetadataPanel";
import { YamlTab } from "../detail/YamlTab";
import { objectRefOf } from "../detail/pageParts";
import { refreshTogether, type RefreshOptions } from "../metrics/refresh";
import { convertRow } from "../watch/converters";
import { useResourceObject } from "../watch/useResourceObject";
import type { ObjectRef, Row, WatchedObject } from "../watch/types";

export interface PageParts {
  object: WatchedObject;
  row: Row;
  ref: ObjectRef;
}

type Refresher = (options?: unknown) => Promise<void>;

const ChildMetrics = createContext<(refresh: Refresher) => void>();

// A child list of a page joins the page's metrics refresh while it is shown.
export function useChildMetrics(refresh: Refresher | undefined): void {
  const join = useContext(ChildMetrics);
  if (refresh) join?.(refresh);
}

// The page of one kind: its overview under the metadata, then YAML and Events.
export function KindPage(props: {
  view: TabViewProps;
  apiVersion: string;
  kind: string;
  overview: (parts: PageParts) => JSX.Element;
  // Below the metadata, outside the overview grid (child lists, grouped tables).
  // Made once: its parts are live getters, to be read where they are used, so
  // that a change of the object does not start its lists anew.
  below?: (parts: PageParts) => JSX.Element;
  // Buttons of the action bar before "Delete".
  actions?: (parts: PageParts) => JSX.Element;
  // The page refreshes metrics: its object's (for the metrics kinds) with its child lists'.
  metrics?: boolean;
}) {
  const ref = createMemo(() => objectRefOf({ ...props.view.params, apiVersion: props.apiVersion, kind: props.kind }), undefined, {
    equals: (a, b) => JSON.stringify(a) === JSON.stringify(b),
  });
  const object = useResourceObject(ref, { isSleeping: props.view.isSleeping });
  const parts = createMemo((): PageParts | undefined => {
    const o = object.resource;
    return o ? { object: o, row: convertRow(o, undefined), ref: ref() } : undefined;
  });
  const live: PageParts = {
    get object() {
      return parts()!.object;
    },
    get row() {
      return parts()!.row;
    },
    get ref() {
      return ref();
    },
  };
  const [children, setChildren] = createSignal<Refresher[]>([]);
  const joinMetrics = (refresh: Refresher) => {
    setChildren((list) => [...list, refresh]);
    onCleanup(() => setChildren((list) => list.filter((r) => r !== refresh)));
  };
  const refreshMetrics = props.metrics ? (options: RefreshOptions) => refreshTogether(object.refreshMetrics, ...children())(options) : undefined;
  return (
    <ChildMetrics.Provider value={joinMetrics}>
    <DetailFrame
      view={props.view}
      objectRef={ref()}
      loading={object.loading}
      resource={object.resource}
      status={object.status}
      refreshMetrics={refreshMetrics}
      restart={() => object.restart()}
    >
      <ActionBar tabId={props.view.tabId}>
        <Show when={props.actions && parts()}>{(p) => props.actions!(p())}</Show>
        <DeleteButton object={ref()} />
      </ActionBar>
      <DetailTabs tabs={["Overview", "YAML", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <div class="flex flex-col gap-4 p-3" data-testid="overview">
            <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
            <Show when={parts() !== undefined}>
              {props.overview(parts()!)}
              {untrack(() => props.below?.(live))}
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
    </ChildMetrics.Provider>
  );
}
