import { createVirtualizer, type Virtualizer } from "@tanstack/solid-virtual";
import { createEffect, createMemo, createRenderEffect, createSignal, For, mapArray, onCleanup, onMount, untrack, type Accessor } from "solid-js";
import { unwrap } from "solid-js/store";
import type { Row, SortOrder } from "../watch/types";
import { createColumnResize } from "./columnResize";
import { fieldOf, type RowState, type VisibleColumn } from "./columns";
import { createRowPlacer } from "./placeRows";
import { createRowSlots, type RowSlot } from "./rowSlots";
import { rowKey } from "./selection";
import { cellContent, FlashingCell } from "./TableCell";
import { TableHeader } from "./TableHeader";

// A row of one line.
const ROW_HEIGHT = 28;
const ROW_LIMIT = 500;
const ROW_LIMIT_STEP = 50;

// Hooks on the rows: the list adds its selection and menus to these.
export interface RowEvents {
  rowClass?: (row: Row, index: number) => string | undefined;
  onRowClick?: (e: MouseEvent, row: Row, index: number) => void;
  onRowContextMenu?: (e: MouseEvent, row: Row, index: number) => void;
  onRowMouseDown?: (e: MouseEvent, row: Row, index: number) => void;
  onRowMouseEnter?: (e: MouseEvent, row: Row, index: number) => void;
}

interface TableProps extends RowEvents {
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
  // A width dragged at a header's edge, once the drag ends.
  onResize?: (key: string, width: string) => void;
}

// What the list around the table drives: scrolling a row into view, the row limit.
export interface TableApi {
  scrollToIndex: (index: number) => void;
  shown: () => number;
}

// A row's size as drawn: from the resize observer's entry, else what is known
// (never a layout read of its own, which would force one per row drawn).
function rowSize(el: Element, entry: ResizeObserverEntry | undefined, v: Virtualizer<HTMLDivElement, Element>): number {
  const box = entry?.borderBoxSize?.[0];
  if (box) return Math.round(box.blockSize);
  const index = v.indexFromElement(el);
  return v.itemSizeCache.get(v.options.getItemKey(index)) ?? ROW_HEIGHT;
}

export function Table(props: TableProps) {
  let scroller!: HTMLDivElement;
  const [limit, setLimit] = createSignal(ROW_LIMIT);
  const shown = () => (props.limited ? Math.min(props.rows.length, limit()) : props.rows.length);
  // Rows of one line keep one height; a column of several lines has the rows measured.
  const measured = createMemo(() => props.columns.some((c) => c.def.lines));
  const keyAt = (index: number) => {
    const row = untrack(() => props.rows[index]);
    return row ? rowKey(unwrap(row)) : index;
  };
  const virtualizer = createVirtualizer({
    get count() {
      return shown();
    },
    getScrollElement: () => scroller,
    estimateSize: () => ROW_HEIGHT,
    overscan: 12,
    paddingStart: ROW_HEIGHT,
    scrollPaddingStart: ROW_HEIGHT,
    // Measured sizes stay with their rows when rows come and go above them.
    get getItemKey() {
      return measured() ? keyAt : undefined;
    },
    measureElement: rowSize,
  });

  props.api?.({
    scrollToIndex: (index) => virtualizer.scrollToIndex(index, { align: "auto" }),
    shown,
  });

  // At the very bottom the limit grows, on every scroll down that gets there
  // (the virtualiser tells of a scroll only when it changes the rows in view,
  // which the last few pixels to the bottom may not). The virtualiser has taken
  // the scroll in first and knows the offset and the sizes: reading them from
  // the page would force a layout while the rows it just drew are not laid out
  // yet. Only a scroll down reaches the bottom: when a sort sets the limit
  // back, the rows shrink under an offset that has not left the bottom yet.
  let lastOffset = 0;
  function growAtBottom() {
    const offset = virtualizer.scrollOffset ?? 0;
    const forward = offset > lastOffset;
    lastOffset = offset;
    if (!forward || !props.limited || untrack(limit) >= untrack(() => props.rows.length)) return;
    const atBottom = offset + (virtualizer.scrollRect?.height ?? 0) >= virtualizer.getTotalSize() - 1;
    if (atBottom) setLimit((l) => l + ROW_LIMIT_STEP);
  }
  // After the virtualiser's own listener, which it adds as it mounts.
  onMount(() => {
    scroller.addEventListener("scroll", growAtBottom, { passive: true });
    onCleanup(() => scroller.removeEventListener("scroll", growAtBottom));
  });

  const { startResize, widthOf, justResized } = createColumnResize(() => props.onResize);

  const sortBy = (key: string) => {
    if (justResized()) return;
    props.onSort(key);
    if (!props.limited) return;
    setLimit(ROW_LIMIT);
    scroller.scrollTo?.({ top: 0, behavior: "smooth" });
  };

  const rowHandler = (handler: ((e: MouseEvent, row: Row, index: number) => void) | undefined, row: Accessor<Row>, index: Accessor<number>) =>
    handler ? (e: MouseEvent) => handler(e, row(), index()) : undefined;

  const slots = createRowSlots(() => props.rows, () => virtualizer.getVirtualItems(), () => !measured());
  // One drawn row: the slot's row in its cells, at the slot's offset.
  const rowElement = (slot: RowSlot): Element => {
    const r = slot.row;
    const index = slot.index;
    const numeric = (column: VisibleColumn) => typeof fieldOf(r(), column.key) === "number";
    return (
      <div
        role="row"
        data-row={index()}
        data-index={index()}
        ref={(el) => createEffect(() => measured() && virtualizer.measureElement(el))}
        aria-selected={props.isSelected ? props.isSelected(r()) : undefined}
        data-focused={props.isFocused?.(r()) ? "" : undefined}
        class={`absolute top-0 left-0 flex w-full border-b border-line/40 hover:bg-soft/5 aria-selected:bg-accent/15 data-focused:outline data-focused:outline-1 data-focused:-outline-offset-1 data-focused:outline-accent/60 ${
          measured() ? "min-h-7 items-start contain-content" : "h-7 items-center contain-strict"
        } ${props.rowState?.(r()) === "Inactive" ? "text-muted" : ""} ${props.rowClass?.(r(), index()) ?? ""}`}
        style={{ transform: `translateY(${slot.start()}px)` }}
        onClick={rowHandler(props.onRowClick, r, index)}
        onContextMenu={rowHandler(props.onRowContextMenu, r, index)}
        onMouseDown={rowHandler(props.onRowMouseDown, r, index)}
        onMouseEnter={rowHandler(props.onRowMouseEnter, r, index)}
      >
        <For each={props.columns}>
          {(column) => (
            <FlashingCell
              column={column}
              width={widthOf(column)}
              row={r}
              class={`shrink-0 truncate px-2 ${measured() ? "py-1 leading-[19px]" : ""} ${numeric(column) ? "text-right tabular-nums" : ""}`}
            >
              {cellContent(column, r)}
            </FlashingCell>
          )}
        </For>
      </div>
    ) as Element;
  };
  // The rows go into the page after the header, each moved only when its
  // place among the others changed (see placeRows).
  const rowElements = createMemo(mapArray(slots, rowElement));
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
      onKeyDown={(e) => props.onKeyDown?.(e)}
    >
      <div
        ref={(el) => {
          const place = createRowPlacer(el);
          createRenderEffect(() => place(rowElements()));
        }}
        class="relative w-max min-w-full"
        style={{ height: `${virtualizer.getTotalSize()}px` }}
      >
        <TableHeader columns={props.columns} sort={props.sort} widthOf={widthOf} sortBy={sortBy} startResize={props.onResize ? startResize : undefined} />
      </div>
    </div>
  );
}
