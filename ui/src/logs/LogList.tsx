import { batch, createEffect, createMemo, createSignal, For, on, onCleanup, onMount, Show, untrack, useContext } from "solid-js";
import { TabsContext } from "../tabs/tabsContext";
import { followLink } from "../tabs/tabs";
import { objectLink, withLeadingSlash } from "../routes/tabPath";
import type { TimestampFormat } from "./format";
import type { Frames } from "./frameQueue";
import { createLogLayout, type FontMetrics } from "./logLayout";
import { LogMark } from "./LogMark";
import { LineRenderer, type Highlight } from "./render";
import { RowGeometry, rowWindow } from "./rowGeometry";
import { hasTabs, rowHtml } from "./rowHtml";
import { createRowSizes, type KeyedLayout } from "./rowSizes";
import type { LogEntry } from "./types";

// Rows kept in the document beyond those on screen, split between both sides;
// those one side lacks go to the other, so at the end of the list they all lie
// above.
const OVERSCAN = 40;
// A scroll offset past any list's end: the browser stops at the end.
const END = 1e9;
// While lines come in and the view follows them, a frame makes the rows on
// screen only; the spare rows above come once lines have paused this long.
const SPARE_AFTER_MS = 150;

interface LogListProps {
  entries: LogEntry[];
  processor: "structured" | "raw";
  timestamp: TimestampFormat;
  wrap: boolean;
  prefix: string;
  showContainers: boolean;
  highlight?: Highlight;
  focused?: number;
  colourOf: (name: string) => string;
  following: boolean;
  setFollowing: (on: boolean) => void;
  onScrolled?: () => void;
  font: { family: string; px: number };
  frames: Frames;
  // Set by the list: scrolls a row into view ("start" at the top, "center" in the middle).
  bindScroll: (scroll: (index: number, align: "start" | "center" | "end") => void, range: () => [number, number]) => void;
}

// The rows of a list: a screenful and a few more are in the document, between
// two spacers that stand for the rest. Appends, scrolling and following are
// done once per animation frame from known geometry: the list reads layout
// only in its scroll handler and its observers, and writes the scroll offset
// last in the frame.
export function LogList(props: LogListProps) {
  let scroller: HTMLDivElement | undefined;
  let probe: HTMLSpanElement | undefined;
  const renderer = new LineRenderer();
  const [metrics, setMetrics] = createSignal<FontMetrics>({ lineHeight: 16, charWidth: 7, width: 800 });
  let viewHeight = 600;
  const measureFont = () => {
    if (!probe) return;
    const r = probe.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) setMetrics((m) => ({ ...m, charWidth: r.width / 6, lineHeight: r.height }));
  };

  const { podWidth, containerWidth, stampWidth, layout } = createLogLayout(props, metrics);

  const { heightOf, measured, setMeasured } = createRowSizes(props, podWidth);

  // The list the geometry describes and the rows rendered of it.
  const geometry = new RowGeometry();
  let list: LogEntry[] = [];
  let listKey = "";
  const [rows, setRows] = createSignal<LogEntry[]>([], { equals: false });
  const [range, setRange] = createSignal<[number, number]>([0, -1], { equals: (a, b) => a[0] === b[0] && a[1] === b[1] });
  const [pads, setPads] = createSignal<[number, number]>([0, 0], { equals: (a, b) => a[0] === b[0] && a[1] === b[1] });
  const indices = createMemo(() => {
    const [first, last] = range();
    return Array.from({ length: Math.max(0, last - first + 1) }, (_, k) => first + k);
  });

  let viewTop = 0;
  let lastTop = 0;
  // A row scrolled to, placed again while measuring moves it.
  let target: { index: number; align: "start" | "center" | "end" } | undefined;
  const toEnd = () => {
    if (props.following && scroller && geometry.count > 0) scroller.scrollTop = END;
  };
  // The rows placed last, and a timer that adds the spare rows a busy follow left out.
  let placed = { count: 0, list: list };
  let spareTimer: ReturnType<typeof setTimeout> | undefined;
  const place = () => {
    const top = props.following ? Math.max(0, geometry.total() - viewHeight) : viewTop;
    let [first, last] = rowWindow(geometry, top, viewHeight, OVERSCAN);
    if (props.following && list === placed.list && geometry.count > placed.count) {
      // Rows already in the document stay; new ones are made for the screen only.
      const shown = geometry.indexAt(top);
      const [from, to] = untrack(range);
      first = to + 1 >= shown ? Math.min(shown, Math.max(first, from)) : shown;
      clearTimeout(spareTimer);
      spareTimer = setTimeout(() => props.frames.soon("log-list-place", place), SPARE_AFTER_MS);
    }
    placed = { count: geometry.count, list };
    batch(() => {
      setRange([first, last]);
      setPads([geometry.top(first), geometry.total() - geometry.top(last + 1)]);
    });
    if (props.following) props.frames.last("log-list-end", toEnd);
  };
  const targetTop = (index: number, align: "start" | "center" | "end") => {
    const t = geometry.top(index);
    const h = geometry.height(index);
    const y = align === "start" ? t : align === "center" ? t - (viewHeight - h) / 2 : t + h - viewHeight;
    return Math.max(0, Math.min(y, geometry.total() - viewHeight));
  };
  const jump = (index: number, align: "start" | "center" | "end") => {
    if (!scroller || index < 0 || index >= geometry.count) return;
    target = { index, align };
    viewTop = lastTop = targetTop(index, align);
    place();
    scroller.scrollTop = viewTop;
  };

  // Rows whose height can differ from their estimate, measured once they are
  // laid out (and again when their size changes).
  const mounted = new Map<HTMLElement, { index: number; entry: LogEntry }>();
  const rowSizes =
    typeof ResizeObserver === "undefined"
      ? undefined
      : new ResizeObserver((observed) => {
          const l = layout();
          let changed = false;
          for (const o of observed) {
            const row = mounted.get(o.target as HTMLElement);
            if (!row || list[row.index] !== row.entry || row.entry.kind === "mark") continue;
            const px = o.borderBoxSize?.[0]?.blockSize ?? (o.target as HTMLElement).offsetHeight;
            setMeasured(row.entry, l, px);
            if (geometry.setHeight(row.index, px)) changed = true;
          }
          if (!changed) return;
          props.frames.soon("log-list-place", () => {
            if (target && !props.following) {
              viewTop = lastTop = targetTop(target.index, target.align);
              place();
              if (scroller) scroller.scrollTop = viewTop;
            } else place();
          });
        });
  const observe = (el: HTMLElement, l: KeyedLayout) => {
    const row = mounted.get(el);
    if (!row || !rowSizes) return;
    rowSizes.unobserve(el);
    if (measured(row.entry, l)) rowSizes.observe(el);
  };
  const mount = (el: HTMLElement, index: number, entry: LogEntry) => {
    mounted.set(el, { index, entry });
    observe(el, untrack(layout));
    onCleanup(() => {
      mounted.delete(el);
      rowSizes?.unobserve(el);
    });
  };

  // The geometry follows the list and the layout: rows added at the end are
  // added to it, anything else builds it again.
  createEffect(() => {
    const entries = props.entries;
    const l = layout();
    untrack(() => {
      if (entries === list && l.key === listKey && entries.length >= geometry.count) {
        geometry.append(entries.length, (i) => heightOf(entries[i], l));
      } else {
        const relayout = l.key !== listKey;
        list = entries;
        listKey = l.key;
        geometry.reset(entries.length, (i) => heightOf(entries[i], l));
        if (relayout) for (const el of mounted.keys()) observe(el, l);
      }
      batch(() => {
        setRows(entries);
        place();
      });
    });
  });
  createEffect(on(() => props.following, () => place(), { defer: true }));
  createEffect(on(() => [props.font.family, props.font.px], measureFont, { defer: true }));

  const visible = (): [number, number] => {
    if (geometry.count === 0) return [0, 0];
    const top = props.following ? Math.max(0, geometry.total() - viewHeight) : viewTop;
    return [geometry.indexAt(top), geometry.indexAt(top + viewHeight - 0.5)];
  };
  props.bindScroll(jump, visible);

  onMount(() => {
    measureFont();
    if (!scroller) return;
    viewHeight = scroller.clientHeight || viewHeight;
    setMetrics((m) => ({ ...m, width: scroller!.clientWidth || m.width }));
    if (typeof ResizeObserver === "undefined") return;
    const viewport = new ResizeObserver(() => {
      if (!scroller) return;
      viewHeight = scroller.clientHeight;
      const width = scroller.clientWidth;
      if (width > 0 && width !== untrack(metrics).width) setMetrics((m) => ({ ...m, width }));
      else props.frames.soon("log-list-place", place);
    });
    viewport.observe(scroller);
    onCleanup(() => viewport.disconnect());
  });
  onCleanup(() => {
    rowSizes?.disconnect();
    clearTimeout(spareTimer);
  });

  // Scrolling up while more than 2 pixels from the bottom stops following.
  const onScroll = () => {
    if (!scroller) return;
    const top = scroller.scrollTop;
    const fromBottom = scroller.scrollHeight - top - viewHeight;
    if (Math.abs(top - viewTop) > 1) target = undefined;
    if (top < lastTop && fromBottom > 2 && props.following) props.setFollowing(false);
    lastTop = viewTop = top;
    if (!props.following) place();
    props.onScrolled?.();
  };

  const tabs = useContext(TabsContext);
  const followPod = (e: MouseEvent) => {
    const link = (e.target as HTMLElement).closest("a[data-pod-link]");
    if (!link) return;
    e.preventDefault();
    const index = Number(link.closest("[data-index]")?.getAttribute("data-index"));
    const entry = list[index];
    if (!tabs || !entry || entry.kind !== "log" || !entry.context) return;
    followLink(tabs, withLeadingSlash(objectLink(entry.context, "v1", "Pod", entry.namespace ?? "", entry.pod)), e, []);
  };

  return (
    <div
      class="log-list"
      ref={scroller}
      onScroll={onScroll}
      onClick={followPod}
      onAuxClick={(e) => e.button === 1 && followPod(e)}
      style={{
        "font-family": props.font.family,
        "font-size": `${props.font.px}px`,
        "--log-pod-ch": podWidth(),
        "--log-container-ch": containerWidth(),
        // Where wrapped lines of a body start: after the stamp and name columns.
        "--log-indent-ch": stampWidth() + podWidth() + 1 + layout().containerWidth,
      }}
      data-testid="log-list"
    >
      <span ref={probe} class="log-probe" aria-hidden="true">
        ABC123
      </span>
      <div style={{ "padding-top": `${pads()[0]}px`, "padding-bottom": `${pads()[1]}px` }}>
        <For each={indices()}>
          {(index) => (
            <Show when={rows()[index]} keyed>
              {(e) =>
                e.kind === "mark" ? (
                  <div class="log-row" classList={{ "log-focused": props.focused === index }} data-index={index} ref={(el) => mount(el, index, e)}>
                    <LogMark timestamp={e.timestamp} stampCh={stampWidth()} namesCh={podWidth() + layout().containerWidth} />
                  </div>
                ) : (
                  <div
                    class="log-row"
                    classList={{ "log-focused": props.focused === index, "log-wrap": props.wrap, "log-cells": hasTabs(e, props.processor) }}
                    data-index={index}
                    ref={(el) => mount(el, index, e)}
                    innerHTML={rowHtml(e, props, renderer)}
                  />
                )
              }
            </Show>
          )}
        </For>
      </div>
    </div>
  );
}
