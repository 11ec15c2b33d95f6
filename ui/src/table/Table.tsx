import { createVirtualizer } from "@tanstack/solid-virtual";
import { createSignal, For, Show, type JSX } from "solid-js";
import type { Row, SortOrder } from "../watch/types";
import { fieldOf, isEmptyValue, type RowState, type VisibleColumn } from "./columns";
import { cellText } from "./cellText";
import { Dash } from "./Muted";

export const ROW_HEIGHT = 28;
export const ROW_LIMIT = 500;
export const ROW_LIMIT_STEP = 50;

// The hooks a later filter bar, selection and menus attach to.
export interface RowEvents {
  rowClass?: (row: Row, index: number) => string | undefined;
  onRowClick?: (e: MouseEvent, row: Row, index: number) => void;
  onRowContextMenu?: (e: MouseEvent, row: Row, index: number) => void;
  onRowMouseDown?: (e: MouseEvent, row: Row, index: number) => void;
  onRowMouseEnter?: (e: MouseEvent, row: Row, index: number) => void;
}

export interface TableProps extends RowEvents {
  columns: VisibleColumn[];
  rows: Row[];
  sort: SortOrder;
  onSort: (key: string) => void;
  rowState?: (row: Row) => RowState;
  // A top-level list draws 500 rows at first and 50 more at each scroll to the bottom.
  limited?: boolean;
  onKeyDown?: (e: KeyboardEvent) => void;
  ref?: (el: HTMLDivElement) => void;
  isSelected?: (row: Row) => boolean;
  isFocused?: (row: Row) => boolean;
  api?: (api: TableApi) => void;
}

// What the list around the table drives: scrolling a row into view, the row limit.
export interface TableApi {
  scrollToIndex: (index: number) => void;
  shown: () => number;
}


// A cell without its own display: the value as text, numbers to the right.
export function DefaultCell(props: { value: unknown }) {
  return (
    <Show when={!isEmptyValue(props.value)} fallback={<Dash />}>
      {cellText(props.value)}
    </Show>
  );
}

export function sortMark(sort: SortOrder, key: string): string {
  if (sort.by !== key) return "";
  return sort.dir === "asc" ? "↑" : "↓";
}

export function Table(props: TableProps) {
  let scroller!: HTMLDivElement;
  const [limit, setLimit] = createSignal(ROW_LIMIT);
  const shown = () => (props.limited ? Math.min(props.rows.length, limit()) : props.rows.length);
  const virtualizer = createVirtualizer({
    get count() {
      return shown();
    },
    getScrollElement: () => scroller,
    estimateSize: () => ROW_HEIGHT,
    overscan: 12,
    paddingStart: ROW_HEIGHT,
    scrollPaddingStart: ROW_HEIGHT,
  });

  props.api?.({
    scrollToIndex: (index) => virtualizer.scrollToIndex(index, { align: "auto" }),
    shown,
  });

  const onScroll = () => {
    if (!props.limited) return;
    const atBottom = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
    if (atBottom && limit() < props.rows.length) setLimit((l) => l + ROW_LIMIT_STEP);
  };

  const sortBy = (key: string) => {
    props.onSort(key);
    if (!props.limited) return;
    setLimit(ROW_LIMIT);
    scroller.scrollTo?.({ top: 0, behavior: "smooth" });
  };

  const cell = (column: VisibleColumn, row: Row): JSX.Element => {
    if (column.def.display) return column.def.display(row);
    return <DefaultCell value={fieldOf(row, column.key)} />;
  };

  const rowHandler = (handler: ((e: MouseEvent, row: Row, index: number) => void) | undefined, index: number) =>
    handler ? (e: MouseEvent) => handler(e, props.rows[index], index) : undefined;

  return (
    <div
      ref={(el) => {
        scroller = el;
        props.ref?.(el);
      }}
      class="relative h-full overflow-auto text-[13px]"
      role="table"
      data-testid="resource-table"
      data-rows={shown()}
      tabIndex={0}
      onScroll={onScroll}
      onKeyDown={(e) => props.onKeyDown?.(e)}
    >
      <div class="relative w-max min-w-full" style={{ height: `${virtualizer.getTotalSize()}px` }}>
        <div class="sticky top-0 z-10 flex h-7 border-b border-line bg-base-100 font-medium" role="row">
          <For each={props.columns}>
            {(column) => (
              <div
                role="columnheader"
                data-column={column.key}
                aria-sort={props.sort.by === column.key ? (props.sort.dir === "asc" ? "ascending" : "descending") : undefined}
                class="flex shrink-0 cursor-pointer items-center gap-1 truncate px-2 select-none hover:bg-soft/5"
                style={{ width: column.width }}
                onClick={() => sortBy(column.key)}
              >
                <span class="truncate">{column.def.title}</span>
                <span class="text-muted">{sortMark(props.sort, column.key)}</span>
              </div>
            )}
          </For>
        </div>
        <For each={virtualizer.getVirtualItems()}>
          {(item) => {
            const row = () => props.rows[item.index];
            return (
              <Show when={row()}>
                {(r) => (
                  <div
                    role="row"
                    data-row={item.index}
                    aria-selected={props.isSelected ? props.isSelected(r()) : undefined}
                    data-focused={props.isFocused?.(r()) ? "" : undefined}
                    class={`absolute top-0 left-0 flex h-7 w-full items-center border-b border-line/40 hover:bg-soft/5 aria-selected:bg-accent/15 data-focused:outline data-focused:outline-1 data-focused:-outline-offset-1 data-focused:outline-accent/60 ${
                      props.rowState?.(r()) === "Inactive" ? "text-muted" : ""
                    } ${props.rowClass?.(r(), item.index) ?? ""}`}
                    style={{ transform: `translateY(${item.start}px)` }}
                    onClick={rowHandler(props.onRowClick, item.index)}
                    onContextMenu={rowHandler(props.onRowContextMenu, item.index)}
                    onMouseDown={rowHandler(props.onRowMouseDown, item.index)}
                    onMouseEnter={rowHandler(props.onRowMouseEnter, item.index)}
                  >
                    <For each={props.columns}>
                      {(column) => (
                        <div
                          role="cell"
                          data-column={column.key}
                          class={`shrink-0 truncate px-2 ${typeof fieldOf(r(), column.key) === "number" ? "text-right tabular-nums" : ""}`}
                          style={{ width: column.width }}
                        >
                          {cell(column, r())}
                        </div>
                      )}
                    </For>
                  </div>
                )}
              </Show>
            );
          }}
        </For>
      </div>
    </div>
  );
}
