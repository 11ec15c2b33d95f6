import { For, Show } from "solid-js";
import type { SortOrder } from "../watch/types";
import type { VisibleColumn } from "./columns";

function sortMark(sort: SortOrder, key: string): string {
  if (sort.by !== key) return "";
  return sort.dir === "asc" ? "↑" : "↓";
}

// The table's sticky header: a title per column with its sort mark; a click
// sorts, and a handle at each edge resizes when the table takes widths.
export function TableHeader(props: {
  columns: VisibleColumn[];
  sort: SortOrder;
  widthOf: (column: VisibleColumn) => string;
  sortBy: (key: string) => void;
  startResize?: (e: MouseEvent, column: VisibleColumn, header: HTMLElement) => void;
}) {
  return (
    <div class="sticky top-0 z-10 flex h-7 border-b border-line bg-base-100 font-medium" role="row">
      <For each={props.columns}>
        {(column) => (
          <div
            role="columnheader"
            data-column={column.key}
            aria-sort={props.sort.by === column.key ? (props.sort.dir === "asc" ? "ascending" : "descending") : undefined}
            class="relative flex shrink-0 cursor-pointer items-center gap-1 truncate px-2 select-none hover:bg-soft/5"
            style={{ width: props.widthOf(column) }}
            onClick={() => props.sortBy(column.key)}
          >
            <span class="truncate">{column.def.title}</span>
            <span class="text-muted">{sortMark(props.sort, column.key)}</span>
            <Show when={props.startResize}>
              {(startResize) => (
                <div
                  data-testid="resize-handle"
                  class="absolute top-0 right-0 h-full w-1.5 cursor-col-resize hover:bg-accent/40"
                  onMouseDown={(e) => startResize()(e, column, e.currentTarget.parentElement!)}
                  onClick={(e) => e.stopPropagation()}
                />
              )}
            </Show>
          </div>
        )}
      </For>
    </div>
  );
}
