import { createSignal } from "solid-js";
import type { DiskCache } from "../state/diskCache";
import { keys } from "../state/keys";

const DEFAULT_ZOOM = 16;

function stored(cache: DiskCache): number {
  const raw = cache.getItem(keys.zoom);
  if (raw === undefined) return DEFAULT_ZOOM;
  try {
    const n = JSON.parse(raw);
    return typeof n === "number" && Number.isFinite(n) ? n : DEFAULT_ZOOM;
  } catch {
    return DEFAULT_ZOOM;
  }
}

// The window's root font size; every size in the UI is relative to it.
export function createZoom(cache: DiskCache, root: HTMLElement = document.documentElement) {
  const [zoom, setZoomSignal] = createSignal(stored(cache));
  const apply = (px: number) => {
    setZoomSignal(px);
    root.style.fontSize = `${px}px`;
    void cache.setItem(keys.zoom, JSON.stringify(px));
  };
  root.style.fontSize = `${zoom()}px`;
  return {
    zoom,
    zoomIn: () => apply(zoom() + 1),
    zoomOut: () => apply(zoom() - 1),
    zoomReset: () => apply(DEFAULT_ZOOM),
  };
}

export type Zoom = ReturnType<typeof createZoom>;
