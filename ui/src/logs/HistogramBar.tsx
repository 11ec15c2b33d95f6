import { createMemo, createSignal, For, Index, onCleanup, Show } from "solid-js";
import type { Frames } from "./frameQueue";
import { bucketLabel, buildHistogram, labelIndices, rowPosition, seekIndex, type Bucket, type Histogram } from "./histogram";
import type { LogEntry } from "./types";

const HISTOGRAM_REBUILD_MS = 250;
const HEIGHT = 40;

// Rebuilt from the shown entries a few times a second at most, never per
// batch, in an animation frame with the viewer's other updates; the bars stay
// in the document and take their new sizes.
function throttledHistogram(entries: () => LogEntry[], structured: () => boolean, frames: Frames) {
  const [built, setBuilt] = createSignal<Histogram | null>(null);
  let last = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const rebuild = () => {
    last = Date.now();
    setBuilt(buildHistogram(entries(), structured()));
    timer = undefined;
  };
  createMemo(() => {
    entries();
    structured();
    if (timer !== undefined) return;
    const wait = Math.max(0, last + HISTOGRAM_REBUILD_MS - Date.now());
    timer = setTimeout(() => frames.soon("log-histogram", rebuild), wait);
  });
  onCleanup(() => clearTimeout(timer));
  return built;
}

function tooltip(h: Histogram, i: number, structured: boolean): string {
  const b = h.buckets[i];
  const lines = [bucketLabel(h, i), `Logs ${b.total}`];
  if (structured) for (const level of ["FATAL", "ERROR", "WARN"] as const) if (b.levels[level]) lines.push(`${level} ${b.levels[level]}`);
  return lines.join("\n");
}

function Bar(props: { bucket: Bucket; max: number; structured: boolean; title: string }) {
  const height = () => (props.bucket.total === 0 ? 0 : Math.max(4, (props.bucket.total / props.max) * HEIGHT));
  const segment = (n: number) => (n > 0 ? Math.max(2, (n / props.bucket.total) * height()) : 0);
  const severe = () => ["FATAL", "ERROR", "WARN"].reduce((s, l) => s + (props.bucket.levels[l as "WARN"] ?? 0), 0);
  return (
    <div class="log-bar" title={props.title}>
      <Show when={props.structured} fallback={<div class="log-bar-other" style={{ height: `${height()}px` }} />}>
        <div class="log-bar-other" style={{ height: `${segment(props.bucket.total - severe())}px` }} />
        <div class="log-bar-warn" style={{ height: `${segment(props.bucket.levels.WARN ?? 0)}px` }} />
        <div class="log-bar-error" style={{ height: `${segment((props.bucket.levels.ERROR ?? 0) + (props.bucket.levels.FATAL ?? 0))}px` }} />
      </Show>
    </div>
  );
}

export function HistogramBar(props: {
  entries: LogEntry[];
  structured: boolean;
  frames: Frames;
  visible: () => [number, number];
  tick: number;
  seek: (index: number) => void;
}) {
  const histogram = throttledHistogram(() => props.entries, () => props.structured, props.frames);
  let area: HTMLDivElement | undefined;
  const band = createMemo(() => {
    props.tick;
    const h = histogram();
    if (!h) return [0, 0];
    const [first, last] = props.visible();
    const start = rowPosition(h, props.entries, first);
    const end = rowPosition(h, props.entries, last + 1 >= props.entries.length ? last : last + 1);
    return [start, Math.max(end, start + 0.005)];
  });

  const position = (e: PointerEvent) => {
    const r = area!.getBoundingClientRect();
    return (e.clientX - r.left) / Math.max(1, r.width);
  };
  const press = (e: PointerEvent) => {
    const h = histogram();
    if (!h || !area) return;
    const [s, t] = band();
    const at = position(e);
    // Pressing the band moves it; pressing a bar brings that bar's rows to the top.
    const grab = at >= s && at <= t ? at - s : 0;
    const go = (ev: PointerEvent) => props.seek(seekIndex(h, position(ev) - grab));
    go(e);
    area.setPointerCapture?.(e.pointerId);
    const move = (ev: PointerEvent) => go(ev);
    const up = () => {
      area?.removeEventListener("pointermove", move);
      area?.removeEventListener("pointerup", up);
    };
    area.addEventListener("pointermove", move);
    area.addEventListener("pointerup", up);
  };

  return (
    <Show when={histogram()}>
      {(h) => {
        const max = () => Math.max(1, ...h().buckets.map((b) => b.total));
        const indices = () => labelIndices(h().buckets.length);
        return (
          <div class="log-histogram" data-testid="log-histogram" data-width={h().width}>
            <div class="log-bars" ref={area} onPointerDown={press}>
              <Index each={h().buckets}>
                {(b, i) => <Bar bucket={b()} max={max()} structured={props.structured} title={tooltip(h(), i, props.structured)} />}
              </Index>
              <div class="log-band" style={{ left: `${band()[0] * 100}%`, width: `${(band()[1] - band()[0]) * 100}%` }} />
            </div>
            <div class="log-axis">
              <For each={indices()}>
                {(index, k) => (
                  <span
                    class="log-axis-label"
                    style={{
                      left: k() === 0 ? "0" : k() === indices().length - 1 ? "100%" : `${((index + 0.5) / h().buckets.length) * 100}%`,
                      transform: k() === 0 ? "none" : k() === indices().length - 1 ? "translateX(-100%)" : "translateX(-50%)",
                    }}
                  >
                    {bucketLabel(h(), index)}
                  </span>
                )}
              </For>
            </div>
          </div>
        );
      }}
    </Show>
  );
}
