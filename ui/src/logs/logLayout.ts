import { createMemo, type Accessor } from "solid-js";
import { formatStamp, shortName, type TimestampFormat } from "./format";
import { longestName, type KeyedLayout } from "./rowSizes";
import type { LogEntry } from "./types";

export interface FontMetrics {
  lineHeight: number;
  charWidth: number;
  width: number;
}

// The widths of a list's stamp and name columns, in characters, and the
// layout its row heights depend on, keyed by everything that changes them.
export function createLogLayout(
  view: { entries: LogEntry[]; prefix: string; showContainers: boolean; timestamp: TimestampFormat; wrap: boolean; processor: "structured" | "raw" },
  metrics: Accessor<FontMetrics>,
) {
  const podLongest = longestName(() => view.entries, () => view.prefix, (e) => shortName(e.pod, view.prefix));
  const containerLongest = longestName(() => view.entries, () => view.prefix, (e) => e.container);
  const podWidth = createMemo(() => (view.entries.length, podLongest()));
  const containerWidth = createMemo(() => (view.showContainers ? (view.entries.length, containerLongest()) : 0));
  const stampWidth = () => (view.timestamp === "off" ? 0 : formatStamp(new Date().toISOString(), view.timestamp).length + 1);
  const layout = createMemo<KeyedLayout>(() => {
    const m = metrics();
    const l = {
      wrap: view.wrap,
      lineHeight: m.lineHeight,
      charWidth: m.charWidth,
      viewerWidth: m.width,
      stampWidth: stampWidth(),
      containerWidth: view.showContainers ? containerWidth() + 1 : 0,
    };
    return { ...l, key: `${l.wrap}|${l.lineHeight}|${l.charWidth}|${l.viewerWidth}|${view.timestamp}|${view.prefix}|${l.containerWidth}|${l.stampWidth}|${view.processor}|${podWidth()}` };
  });
  return { podWidth, containerWidth, stampWidth, layout };
}
