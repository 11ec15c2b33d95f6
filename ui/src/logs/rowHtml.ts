import { formatStamp, shortName, type TimestampFormat } from "./format";
import { escapeHtml, type Highlight, type LineRenderer } from "./render";
import type { LogEntry } from "./types";

export type LineEntry = Extract<LogEntry, { kind: "log" | "notice" }>;

// What of the viewer's settings a row's text depends on.
interface RowTextView {
  processor: "structured" | "raw";
  timestamp: TimestampFormat;
  prefix: string;
  showContainers: boolean;
  highlight?: Highlight;
  colourOf: (name: string) => string;
}

function shownText(e: Extract<LogEntry, { kind: "log" }>, processor: "structured" | "raw"): string {
  return processor === "raw" ? e.raw : e.body;
}

// One HTML text per row: every piece of log text escaped, none in an
// attribute. The pod link finds its entry by the row's index. A row is one
// run of text (no box of its own to size per cell); the widths of the name
// columns are set once, on the list.
export function rowHtml(r: LineEntry, view: RowTextView, renderer: LineRenderer): string {
  const stamp = view.timestamp === "off" ? "" : `<span class="log-stamp">${escapeHtml(formatStamp(r.timestamp, view.timestamp))} </span>`;
  const name = escapeHtml(shortName(r.pod, view.prefix));
  const pod = `<span class="log-pod" style="color:${view.colourOf(r.pod)}">${
    r.kind === "log" && r.context ? `<a class="log-pod-link" href="#" data-pod-link>${name}</a>` : name
  }</span>`;
  const container = view.showContainers
    ? `<span class="log-container" style="color:${view.colourOf(r.container)}">${escapeHtml(r.container)}</span>`
    : "";
  const body =
    r.kind === "notice"
      ? `<span class="log-body log-notice">${escapeHtml(`[---] ${r.message}`)}</span>`
      : `<span class="log-body${r.level === "ERROR" || r.level === "FATAL" ? " log-error" : ""}">${renderer.html(shownText(r, view.processor), view.highlight)}</span>`;
  return stamp + pod + container + body;
}

// Tab stops count from the start of the box a text is in: a body with tabs
// gets a box of its own, in a row of cells.
export function hasTabs(r: LineEntry, processor: "structured" | "raw"): boolean {
  return (r.kind === "notice" ? r.message : shownText(r, processor)).includes("\t");
}
