import type { Accessor } from "solid-js";
import { ChildList } from "../table/ChildList";
import { useResourceList, type ObjectRef, type Row } from "../watch";
import { EVENT_COLUMNS } from "./columns";
import { eventsTabMenus } from "./menus";
import { eventsTabQuery, regardingQuery, type EventQuery } from "./query";
import { EVENT_API_VERSION, EVENT_KIND } from "./row";

interface EventWatchOptions {
  isSleeping?: Accessor<boolean>;
  customFilter?: (row: Row) => boolean;
}

function useEvents(ref: Accessor<ObjectRef>, query: (ref: ObjectRef) => EventQuery, options: EventWatchOptions) {
  return useResourceList(EVENT_API_VERSION, EVENT_KIND, EVENT_COLUMNS, {
    contexts: () => [ref().context],
    namespaces: () => query(ref()).namespaces,
    fieldSelector: () => query(ref()).fieldSelector,
    ...options,
  });
}

// The number of Warning events about the object, for the Events tab's badge.
export function useWarningCount(ref: Accessor<ObjectRef>, isSleeping?: Accessor<boolean>): Accessor<number> {
  const list = useEvents(ref, regardingQuery, { isSleeping, customFilter: (row) => row.type === "Warning" });
  return () => list.state.rows.length;
}

function NoEvents() {
  return (
    <div class="flex h-full flex-col items-center justify-center gap-1 text-sm text-muted" data-testid="events-empty">
      <span class="text-strong">No recent events</span>
      <span class="text-xs">Events have a default time to live of 1 hour in Kubernetes</span>
    </div>
  );
}

// The events of a page's object (of a Namespace: of its namespace).
export function EventsTab(props: { objectRef: ObjectRef; isSleeping?: Accessor<boolean> }) {
  const list = useEvents(() => props.objectRef, eventsTabQuery, { isSleeping: props.isSleeping });
  return (
    <div class="h-full" data-testid="events-tab">
      <ChildList parentKind={props.objectRef.kind} apiVersion={EVENT_API_VERSION} kind={EVENT_KIND} list={list} columnsDef={EVENT_COLUMNS} menuActions={eventsTabMenus} renderEmptyTable={NoEvents} />
    </div>
  );
}
