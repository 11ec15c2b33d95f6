import { Show, type JSX } from "solid-js";
import { ConnectionIndicator, showsCachedRows } from "../connection/ConnectionIndicator";
import { useContexts } from "../contexts/ContextsProvider";
import { RefreshMetricsButton } from "../metrics/RefreshMetricsButton";
import { storeCurrentNamespaces } from "../namespaces/knownNamespaces";
import { ListNamespaces } from "../namespaces/ListNamespaces";
import { ColumnSettingsButton } from "../table/ColumnSettingsPopup";
import { drawnOver } from "../table/columnSettings";
import { FilterBox } from "../table/FilterBox";
import type { createListColumns } from "../table/listColumns";
import type { createListFilter } from "../table/listFilter";
import type { ListWatch } from "../table/ListView";
import type { Row } from "../watch/types";
import type { ResourceList } from "../watch/useResourceList";

// What the slots of the bar above the table receive from the list.
export interface ListBarSlot {
  listId: string;
  list: ListWatch;
  rows: Row[];
}

interface ListBarProps {
  slot: ListBarSlot;
  start?: (bar: ListBarSlot) => JSX.Element;
  end?: (bar: ListBarSlot) => JSX.Element;
  namespaced: boolean;
  // The tab's namespaces as chosen, and how many the list watches.
  namespaces: string[];
  watchedNamespaces: number;
  setNamespaces: (names: string[]) => void;
  isSleeping: () => boolean;
  filter: Pick<ReturnType<typeof createListFilter>, "text" | "setText" | "commit">;
  countText: string;
  refreshMetrics?: ResourceList["refreshMetrics"];
  columns: ReturnType<typeof createListColumns>;
}

// The bar above a list's table: namespaces, filter, connection, the count of
// rows, the metrics refresh and the column settings, around the list's slots.
export function ListBar(props: ListBarProps) {
  const contexts = useContexts();
  const cols = props.columns;
  return (
    <div class="flex h-9 shrink-0 items-center gap-2 border-b border-line px-3 text-xs">
      {props.start?.(props.slot)}
      <Show when={props.namespaced}>
        <ListNamespaces
          contexts={contexts.selectedContextNames}
          isSleeping={props.isSleeping}
          selected={props.namespaces}
          onChange={(names) => {
            props.setNamespaces(names);
            storeCurrentNamespaces(contexts.selectedContextNames(), names);
          }}
        />
      </Show>
      <FilterBox value={props.filter.text()} onInput={props.filter.setText} onCommit={props.filter.commit} />
      <ConnectionIndicator
        contexts={contexts.selectedContextNames()}
        perContext={props.slot.list.status.perContext}
        showing={showsCachedRows(props.slot.rows, props.slot.list.status.perContext)}
        restart={() => props.slot.list.restart()}
      />
      <span class="text-muted" data-testid="row-count">
        {props.countText}
      </span>
      <span class="ml-auto" />
      <Show when={props.refreshMetrics}>
        {(refresh) => <RefreshMetricsButton refresh={(o) => refresh()(o)} isSleeping={props.isSleeping} />}
      </Show>
      <ColumnSettingsButton
        columnsDef={cols.def()}
        settings={cols.settings()}
        offered={(key) => drawnOver(key, contexts.selectedContextNames().length, props.watchedNamespaces)}
        userColumns={cols.user()}
        labelKeys={cols.labelKeys()}
        annotationKeys={cols.annotationKeys()}
        canReset={cols.canReset()}
        onToggle={cols.toggle}
        onMove={cols.move}
        onAdd={cols.add}
        onDelete={cols.remove}
        onReset={cols.reset}
      />
      {props.end?.(props.slot)}
    </div>
  );
}
