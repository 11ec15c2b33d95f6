import { createSignal } from "solid-js";
import type { VisibleColumn } from "./columns";

const MIN_WIDTH_REM = 5;
const MAX_WIDTH_REM = 60;
// A click this soon after a resize ends is the end of the drag, not a sort.
const CLICK_AFTER_RESIZE_MS = 100;

const clampRem = (rem: number) => Math.round(Math.min(MAX_WIDTH_REM, Math.max(MIN_WIDTH_REM, rem)) * 100) / 100;

// Column widths dragged at a header's edge: the width shown while dragging,
// handed on once the drag ends.
export function createColumnResize(onResize: () => ((key: string, width: string) => void) | undefined) {
  const [liveWidth, setLiveWidth] = createSignal<{ key: string; width: string }>();
  let resizeEndedAt = -Infinity;
  return {
    startResize(e: MouseEvent, column: VisibleColumn, header: HTMLElement) {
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
        if (w) onResize()?.(w.key, w.width);
        setLiveWidth(undefined);
      };
      document.addEventListener("mousemove", move);
      document.addEventListener("mouseup", up);
    },
    widthOf: (column: VisibleColumn) => (liveWidth()?.key === column.key ? liveWidth()!.width : column.width),
    // Whether a click now ends a drag rather than asking for a sort.
    justResized: () => performance.now() - resizeEndedAt < CLICK_AFTER_RESIZE_MS,
  };
}
