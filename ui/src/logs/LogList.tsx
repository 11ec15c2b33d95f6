import { batch, createEffect, createMemo, createSignal, For, on, onCleanup, onMount, Show, untrack, useContext } from "solid-js";
import { TabsContext } from "../tabs/tabsContext";
import { followLink } from "../tabs/tabs";
import { objectLink, withLeadingSlash } from "../routes/tabPath";
import { stripAnsi } from "./ansi";
import { estimateHeight, formatStamp, markTime, NOTICE_HEIGHT, shortName, type RowLayout, type TimestampFormat } from "./format";
import type { Frames } from "./frameQueue";
import { escapeHtml, LineRenderer, type Highlight } from "./render";
import { RowGeometry, rowWindow } from "./rowGeometry";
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

type LineEntry = Extract<LogEntry, { kind: "log" | "notice" }>;

function shownText(e: Extract<LogEntry, { kind: "log" }>, processor: "structured" | "raw"): string {
  return processor === "raw" ? e.raw : e.body;
}

// Text whose width is not its length in character widths (tabs, wide and
// combining characters) may wrap where the estimate says it does not.
const UNEVEN = /[^\x20-\x7e]/;

// A row's height under one layout: estimated, or measured once rendered; and
// whether it can differ from the estimate, which only measuring tells.
interface RowSize {
  key: string;
  px: number;
  uneven: boolean;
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
  const [metrics, setMetrics] = createSignal({ lineHeight: 16, charWidth: 7, width: 800 });
  let viewHeight = 600;
  const measureFont = () => {
    if (!probe) return;
    const r = probe.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) setMetrics((m) => ({ ...m, charWidth: r.width / 6, lineHeight: r.height }));
  };

  // The longest name among the rows, looking only at rows added since the last time.
  function longestOf(name: (e: LineEntry) => string) {
    let seen: LogEntry[] | undefined;
    let counted = 0;
    let longest = 0;
    let key = "";
    return () => {
      const list = props.entries;
      const k = props.prefix;
      if (list !== seen || list.length < counted || k !== key) [seen, counted, longest, key] = [list, 0, 0, k];
      for (; counted < list.length; counted++) {
        const e = list[counted];
        if (e.kind !== "mark") longest = Math.max(longest, name(e).length);
      }
      return longest;
    };
  }
  const podLongest = longestOf((e) => shortName(e.pod, props.prefix));
  const containerLongest = longestOf((e) => e.container);
  const podWidth = createMemo(() => (props.entries.length, podLongest()));
  const containerWidth = createMemo(() => (props.showContainers ? (props.entries.length, containerLongest()) : 0));
  const stampWidth = () => (props.timestamp === "off" ? 0 : formatStamp(new Date().toISOString(), props.timestamp).length + 1);

  const layout = createMemo<RowLayout & { key: string }>(() => {
    const m = metrics();
    const l = {
      wrap: props.wrap,
      lineHeight: m.lineHeight,
      charWidth: m.charWidth,
      viewerWidth: m.width,
      stampWidth: stampWidth(),
      containerWidth: props.showContainers ? containerWidth() + 1 : 0,
    };
    return { ...l, key: `${l.wrap}|${l.lineHeight}|${l.charWidth}|${l.viewerWidth}|${props.timestamp}|${props.prefix}|${l.containerWidth}|${l.stampWidth}|${props.processor}|${podWidth()}` };
  });

  // Sizes, kept per entry and layout. Without wrap a log row is one line
  // high, is not measured and needs no record.
  const sizes = new WeakMap<LogEntry, RowSize>();
  const sizeOf = (e: Extract<LogEntry, { kind: "log" | "notice" }>, l: RowLayout & { key: string }): RowSize => {
    const cached = sizes.get(e);
    if (cached?.key === l.key) return cached;
    let size: RowSize;
    if (e.kind === "notice") size = { key: l.key, px: NOTICE_HEIGHT, uneven: true };
    else {
      const plain = props.processor === "raw" ? stripAnsi(e.raw) : e.bodyPlain;
      const chars = plain.length + shortName(e.pod, props.prefix).length + 1;
      // Room for the row's padding, the margins and the widest pod name.
      const widest = (plain.length + podWidth() + 4 + l.stampWidth + l.containerWidth) * l.charWidth + 48;
      size = { key: l.key, px: estimateHeight(chars, l), uneven: UNEVEN.test(plain) || widest > l.viewerWidth };
    }
    sizes.set(e, size);
    return size;
  };
  const heightOf = (e: LogEntry, l: RowLayout & { key: string }) => {
    if (e.kind === "mark") return NOTICE_HEIGHT;
    if (e.kind === "log" && !l.wrap) return l.lineHeight;
    return sizeOf(e, l).px;
  };
  const measured = (e: LogEntry, l: RowLayout & { key: string }) =>
    e.kind === "notice" || (e.kind === "log" && l.wrap && sizeOf(e, l).uneven);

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
            sizes.set(row.entry, { ...sizeOf(row.entry, l), px });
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
  const observe = (el: HTMLElement, l: RowLayout & { key: string }) => {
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

  // One HTML text per row: every piece of log text escaped, none in an
  // attribute. The pod link finds its entry by the row's index. A row is one
  // run of text (no box of its own to size per cell); the widths of the name
  // columns are set once, on the list.
  const rowHtml = (r: LineEntry) => {
    const stamp = props.timestamp === "off" ? "" : `<span class="log-stamp">${escapeHtml(formatStamp(r.timestamp, props.timestamp))} </span>`;
    const name = escapeHtml(shortName(r.pod, props.prefix));
    const pod = `<span class="log-pod" style="color:${props.colourOf(r.pod)}">${
      r.kind === "log" && r.context ? `<a class="log-pod-link" href="#" data-pod-link>${name}</a>` : name
    }</span>`;
    const container = props.showContainers
      ? `<span class="log-container" style="color:${props.colourOf(r.container)}">${escapeHtml(r.container)}</span>`
      : "";
    const body =
      r.kind === "notice"
        ? `<span class="log-body log-notice">${escapeHtml(`[---] ${r.message}`)}</span>`
        : `<span class="log-body${r.level === "ERROR" || r.level === "FATAL" ? " log-error" : ""}">${renderer.html(shownText(r, props.processor), props.highlight)}</span>`;
    return stamp + pod + container + body;
  };
  // Tab stops count from the start of the box a text is in: a body with tabs
  // gets a box of its own, in a row of cells.
  const tabbed = (r: LineEntry) => (r.kind === "notice" ? r.message : shownText(r, props.processor)).includes("\t");
  const markRow = (e: LogEntry) => (
    <div class="log-mark">
      <span class="log-rule" style={{ width: `${stampWidth()}ch` }} />
      <span class="log-mark-time">{markTime(e.timestamp)}</span>
      <span class="log-flag" style={{ "min-width": `${podWidth() + (props.showContainers ? containerWidth() + 1 : 0)}ch` }}>
        ⚑
      </span>
      <span class="log-rule log-rule-end" />
    </div>
  );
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
        "--log-indent-ch": stampWidth() + podWidth() + 1 + (props.showContainers ? containerWidth() + 1 : 0),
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
                    {markRow(e)}
                  </div>
                ) : (
                  <div
                    class="log-row"
                    classList={{ "log-focused": props.focused === index, "log-wrap": props.wrap, "log-cells": tabbed(e) }}
                    data-index={index}
                    ref={(el) => mount(el, index, e)}
                    innerHTML={rowHtml(e)}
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
