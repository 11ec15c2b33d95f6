import { createVirtualizer, type Virtualizer } from "@tanstack/solid-virtual";
import { batch, createEffect, createMemo, createRenderEffect, createSignal, For, mapArray, on, onCleanup, onMount, Show, untrack, type Accessor, type JSX } from "solid-js";
import { unwrap } from "solid-js/store";
import type { Row, SortOrder } from "../watch/types";
import { fieldOf, isEmptyValue, type RowState, type VisibleColumn } from "./columns";
import { cellText } from "./cellText";
import { cellFlasher } from "./flash";
import { createRowPlacer } from "./placeRows";
import { rowKey } from "./selection";
import { Dash } from "./Muted";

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


// A cell without its own display: the value as text, numbers to the right.
function DefaultCell(props: { value: unknown }) {
  return (
    <Show when={!isEmptyValue(props.value)} fallback={<Dash />}>
      {cellText(props.value)}
    </Show>
  );
}

const MIN_WIDTH_REM = 5;
const MAX_WIDTH_REM = 60;
// A click this soon after a resize ends is the end of the drag, not a sort.
const CLICK_AFTER_RESIZE_MS = 100;

const clampRem = (rem: number) => Math.round(Math.min(MAX_WIDTH_REM, Math.max(MIN_WIDTH_REM, rem)) * 100) / 100;

// A cell that flashes when its value changes after it was first drawn.
function FlashingCell(props: { column: VisibleColumn; width: string; row: Accessor<Row>; children: JSX.Element; class: string }) {
  let el!: HTMLDivElement;
  const quiet = props.column.def.immutable || props.column.def.metrics;
  if (!quiet) {
    const flasher = cellFlasher();
    // Keyed by the row: another row drawn in this place (a re-sort, a scroll) is
    // no change, and a flash still running for the row before stops.
    const drawn = () => [rowKey(props.row()), JSON.stringify(fieldOf(props.row(), props.column.key) ?? null)] as const;
    createEffect(
      on(drawn, (now, before) => {
        if (!before) return;
        if (before[0] !== now[0]) flasher.stop(el);
        else if (before[1] !== now[1]) flasher.flash(el);
      }),
    );
    onCleanup(() => flasher.forget(el));
  }
  return (
    <div ref={el} role="cell" data-column={props.column.key} class={props.class} style={{ width: props.width }}>
      {props.children}
    </div>
  );
}

function sortMark(sort: SortOrder, key: string): string {
  if (sort.by !== key) return "";
  return sort.dir === "asc" ? "↑" : "↓";
}

// A row's size as drawn: from the resize observer's entry, else what is known
// (never a layout read of its own, which would force one per row drawn).
function rowSize(el: Element, entry: ResizeObserverEntry | undefined, v: Virtualizer<HTMLDivElement, Element>): number {
  const box = entry?.borderBoxSize?.[0];
  if (box) return Math.round(box.blockSize);
  const index = v.indexFromElement(el);
  return v.itemSizeCache.get(v.options.getItemKey(index)) ?? ROW_HEIGHT;
}

// The place of one drawn row: which row it shows, at which index and offset.
interface RowSlot {
  row: Accessor<Row>;
  index: Accessor<number>;
  start: Accessor<number>;
  set: (row: Row, index: number, start: number) => void;
}

function rowSlot(row: Row, index: number, start: number): RowSlot {
  const [current, setCurrent] = createSignal(row);
  const [at, setAt] = createSignal(index);
  const [offset, setOffset] = createSignal(start);
  return {
    row: current,
    index: at,
    start: offset,
    set: (r, i, s) => {
      setCurrent(() => r);
      setAt(i);
      setOffset(s);
    },
  };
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

  const [liveWidth, setLiveWidth] = createSignal<{ key: string; width: string }>();
  let resizeEndedAt = -Infinity;
  const startResize = (e: MouseEvent, column: VisibleColumn, header: HTMLElement) => {
    e.preventDefault();
    e.stopPropagation();
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const startX = e.clientX;
    const startPx = header.getBoundingClientRect().width;
    const move = (m: MouseEvent) => setLiveWidth({ key: column.key, width: `${clampRem((startPx + m.clientX - startX) / rem)}rem` });
    const up = () => {
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
      const w = liveWidth();
      resizeEndedAt = performance.now();
      if (w) props.onResize?.(w.key, w.width);
      setLiveWidth(undefined);
    };
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
  };
  const widthOf = (column: VisibleColumn) => (liveWidth()?.key === column.key ? liveWidth()!.width : column.width);

  const sortBy = (key: string) => {
    if (performance.now() - resizeEndedAt < CLICK_AFTER_RESIZE_MS) return;
    props.onSort(key);
    if (!props.limited) return;
    setLimit(ROW_LIMIT);
    scroller.scrollTo?.({ top: 0, behavior: "smooth" });
  };

  // A cell of the row in a slot: its own display drawn anew for each row the
  // slot takes unless it follows the slot's row, a plain value updated in place.
  const cell = (column: VisibleColumn, row: Accessor<Row>): JSX.Element => {
    const { display, follow } = column.def;
    if (follow) return follow(row);
    if (display)
      return (
        <Show when={row()} keyed>
          {(r) => display(r)}
        </Show>
      );
    return <DefaultCell value={fieldOf(row(), column.key)} />;
  };

  const rowHandler = (handler: ((e: MouseEvent, row: Row, index: number) => void) | undefined, row: Accessor<Row>, index: Accessor<number>) =>
    handler ? (e: MouseEvent) => handler(e, row(), index()) : undefined;

  // The rows in view, each in a slot that stays with its row for as long as
  // the row stays in view: a row that moves (rows came or went above it) keeps
  // its cells and only moves. Rows of one height hand the slots of the rows
  // that left the view to those that came into it, so that a scroll updates
  // the cells of a few rows in place instead of building them anew; measured
  // rows keep an element each, which the size observer knows by its row.
  let held = new Map<Row, RowSlot>();
  const slots = createMemo(() => {
    const rows = props.rows;
    const reuse = !measured();
    const items = virtualizer.getVirtualItems();
    const inView: { row: Row; index: number; start: number }[] = [];
    const wanted = new Set<Row>();
    for (const item of items) {
      const row = rows[item.index];
      if (!row) continue;
      inView.push({ row, index: item.index, start: item.start });
      wanted.add(row);
    }
    // Freed slots are taken in the order they stand: after a sort, when
    // nearly every row in view is another, the rows keep their elements in
    // place rather than each being moved (and laid out anew).
    const free: RowSlot[] = [];
    if (reuse) for (const [row, slot] of held) if (!wanted.has(row)) free.push(slot);
    let freed = 0;
    const next = new Map<Row, RowSlot>();
    const out: RowSlot[] = [];
    untrack(() =>
      batch(() => {
        for (const { row, index, start } of inView) {
          let slot = held.get(row) ?? free[freed++];
          if (slot) slot.set(row, index, start);
          else slot = rowSlot(row, index, start);
          next.set(row, slot);
          out.push(slot);
        }
      }),
    );
    held = next;
    return out;
  });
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
              {cell(column, r)}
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
        <div class="sticky top-0 z-10 flex h-7 border-b border-line bg-base-100 font-medium" role="row">
          <For each={props.columns}>
            {(column) => (
              <div
                role="columnheader"
                data-column={column.key}
                aria-sort={props.sort.by === column.key ? (props.sort.dir === "asc" ? "ascending" : "descending") : undefined}
                class="relative flex shrink-0 cursor-pointer items-center gap-1 truncate px-2 select-none hover:bg-soft/5"
                style={{ width: widthOf(column) }}
                onClick={() => sortBy(column.key)}
              >
                <span class="truncate">{column.def.title}</span>
                <span class="text-muted">{sortMark(props.sort, column.key)}</span>
                <Show when={props.onResize}>
                  <div
                    data-testid="resize-handle"
                    class="absolute top-0 right-0 h-full w-1.5 cursor-col-resize hover:bg-accent/40"
                    onMouseDown={(e) => startResize(e, column, e.currentTarget.parentElement!)}
                    onClick={(e) => e.stopPropagation()}
                  />
                </Show>
              </div>
            )}
          </For>
        </div>
      </div>
    </div>
  );
}
