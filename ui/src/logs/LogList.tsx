import { createVirtualizer } from "@tanstack/solid-virtual";
import { createEffect, createMemo, For, on, onMount, Show, useContext } from "solid-js";
import { TabsContext } from "../explorer/tabsContext";
import { followLink } from "../explorer/tabs";
import { objectLink, withLeadingSlash } from "../routes/tabPath";
import { stripAnsi } from "./ansi";
import { estimateHeight, formatStamp, markTime, NOTICE_HEIGHT, shortName, type RowLayout, type TimestampFormat } from "./format";
import { escapeHtml, LineRenderer, type Highlight } from "./render";
import type { LogEntry } from "./types";

export const OVERSCAN = 500;

export interface LogListProps {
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
  // Set by the list: scrolls a row into view ("start" at the top, "center" in the middle).
  bindScroll: (scroll: (index: number, align: "start" | "center" | "end") => void, range: () => [number, number]) => void;
}

type LineEntry = Extract<LogEntry, { kind: "log" | "notice" }>;

function shownText(e: Extract<LogEntry, { kind: "log" }>, processor: "structured" | "raw"): string {
  return processor === "raw" ? e.raw : e.body;
}

export function LogList(props: LogListProps) {
  let scroller: HTMLDivElement | undefined;
  let probe: HTMLSpanElement | undefined;
  const renderer = new LineRenderer();
  const metrics = { lineHeight: 16, charWidth: 7, width: 800 };
  const measure = () => {
    if (probe) {
      const r = probe.getBoundingClientRect();
      if (r.width > 0) metrics.charWidth = r.width / 6;
      if (r.height > 0) metrics.lineHeight = r.height;
    }
    if (scroller && scroller.clientWidth > 0) metrics.width = scroller.clientWidth;
  };
  onMount(measure);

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

  // Estimates, kept per entry and layout.
  const estimates = new WeakMap<LogEntry, { key: string; px: number }>();
  const layout = createMemo<RowLayout & { key: string }>(() => {
    const l = {
      wrap: props.wrap,
      lineHeight: metrics.lineHeight,
      charWidth: metrics.charWidth,
      viewerWidth: metrics.width,
      stampWidth: stampWidth(),
      containerWidth: props.showContainers ? containerWidth() + 1 : 0,
    };
    return { ...l, key: `${l.wrap}|${l.lineHeight}|${l.charWidth}|${l.viewerWidth}|${props.timestamp}|${props.prefix}|${l.containerWidth}|${l.stampWidth}|${props.processor}` };
  });
  // Without wrap every row is one line high and is not measured.
  const estimate = (i: number) => {
    const e = props.entries[i];
    if (!e) return metrics.lineHeight;
    if (e.kind !== "log") return NOTICE_HEIGHT;
    const l = layout();
    const cached = estimates.get(e);
    if (cached?.key === l.key) return cached.px;
    const plain = props.processor === "raw" ? stripAnsi(e.raw) : e.bodyPlain;
    const px = estimateHeight(plain.length + shortName(e.pod, props.prefix).length + 1, l);
    estimates.set(e, { key: l.key, px });
    return px;
  };

  const virtualizer = createVirtualizer({
    get count() {
      return props.entries.length;
    },
    getScrollElement: () => scroller ?? null,
    estimateSize: estimate,
    overscan: OVERSCAN,
  });
  createEffect(on(layout, () => virtualizer.measure(), { defer: true }));

  const range = (): [number, number] => {
    if (!scroller) return [0, 0];
    const top = scroller.scrollTop;
    const bottom = top + scroller.clientHeight;
    const items = virtualizer.getVirtualItems().filter((v) => v.end > top && v.start < bottom);
    return items.length ? [items[0].index, items[items.length - 1].index] : [0, 0];
  };
  props.bindScroll((index, align) => virtualizer.scrollToIndex(index, { align }), range);

  // Following: every addition scrolls to the last row on the next frame.
  createEffect(
    on(
      () => [props.entries, props.entries.length, props.following] as const,
      () => {
        if (!props.following || props.entries.length === 0) return;
        requestAnimationFrame(() => {
          // Straight to the end: one layout, no settling rounds of scrollToIndex.
          if (props.following && scroller) scroller.scrollTop = scroller.scrollHeight;
        });
      },
    ),
  );
  let lastTop = 0;
  const onScroll = () => {
    if (!scroller) return;
    const top = scroller.scrollTop;
    const fromBottom = scroller.scrollHeight - top - scroller.clientHeight;
    if (top < lastTop && fromBottom > 2 && props.following) props.setFollowing(false);
    lastTop = top;
    props.onScrolled?.();
  };

  // One HTML text per row: every piece of log text escaped, none in an
  // attribute. The pod link finds its entry by the row's index.
  const rowHtml = (r: LineEntry) => {
    const stamp = props.timestamp === "off" ? "" : `<span class="log-stamp">${escapeHtml(formatStamp(r.timestamp, props.timestamp))} </span>`;
    const name = escapeHtml(shortName(r.pod, props.prefix));
    const pod = `<span class="log-pod" style="color:${props.colourOf(r.pod)};min-width:${podWidth()}ch">${
      r.kind === "log" && r.context ? `<a class="log-pod-link" href="#" data-pod-link>${name}</a>` : name
    }</span>`;
    const container = props.showContainers
      ? `<span class="log-container" style="color:${props.colourOf(r.container)};min-width:${containerWidth()}ch">${escapeHtml(r.container)}</span>`
      : "";
    const body =
      r.kind === "notice"
        ? `<pre class="log-body log-notice">${escapeHtml(`[---] ${r.message}`)}</pre>`
        : `<pre class="log-body${r.level === "ERROR" || r.level === "FATAL" ? " log-error" : ""}">${renderer.html(shownText(r, props.processor), props.highlight)}</pre>`;
    return stamp + pod + container + body;
  };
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
    const entry = props.entries[index];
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
      style={{ "font-family": props.font.family, "font-size": `${props.font.px}px` }}
      data-testid="log-list"
    >
      <span ref={probe} class="log-probe" aria-hidden="true">
        ABC123
      </span>
      <div style={{ height: `${virtualizer.getTotalSize()}px`, position: "relative", width: "100%" }}>
        <For each={virtualizer.getVirtualItems()}>
          {(item) => {
            const entry = () => props.entries[item.index];
            return (
              <Show when={entry()}>
                {(e) => (
                  <div
                    class="log-row"
                    classList={{ "log-focused": props.focused === item.index, "log-wrap": props.wrap }}
                    data-index={item.index}
                    ref={(el) => props.wrap && queueMicrotask(() => el.isConnected && virtualizer.measureElement(el))}
                    style={{ transform: `translateY(${item.start}px)` }}
                  >
                    <Show when={e().kind !== "mark"} fallback={markRow(e())} keyed>
                      <div class="log-line" innerHTML={rowHtml(e() as LineEntry)} />
                    </Show>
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
