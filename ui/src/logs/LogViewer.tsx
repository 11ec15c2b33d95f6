import { createEffect, createSignal, on, onCleanup, onMount, Show, useContext, type Accessor } from "solid-js";
import { FrameContext } from "../frame/FrameContext";
import { isCommandPressed } from "../frame/platform";
import { usePreferences } from "../preferences/PreferencesProvider";
import type { ObjectRef } from "../watch/types";
import { ExportPanel } from "./ExportPanel";
import { exportRows, type ExportRow } from "./exportLogs";
import { frameQueue } from "./frameQueue";
import { HistogramBar } from "./HistogramBar";
import { LogList } from "./LogList";
import { StatusArea } from "./StatusArea";
import { SearchBar } from "./SearchBar";
import { LevelMenu, PodPicker, SettingsMenu, SinceMenu } from "./Toolbar";
import { podKey, useLogViewer, type LogViewerOptions } from "./useLogViewer";
import { ViewerActions } from "./ViewerActions";
import { logFont, type ViewerPod } from "./viewerSettings";
import "./logs.css";

interface LogViewerProps {
  objectRef: ObjectRef;
  pods: Accessor<ViewerPod[]>;
  // Where the action buttons go: the element with this id, when there is one.
  actionBarId?: string;
  title?: string;
  streams?: LogViewerOptions["streams"];
}

export function LogViewer(props: LogViewerProps) {
  const frames = frameQueue();
  onCleanup(() => frames.dispose());
  const v = useLogViewer({ pods: props.pods, streams: props.streams, frames });
  const s = v.settings;
  const frame = useContext(FrameContext);
  const prefs = (() => {
    try {
      return usePreferences();
    } catch {
      return undefined; // outside the application: the defaults
    }
  })();
  const font = () => {
    const p = prefs?.preferences().logViewer;
    return logFont(p?.fontFamily, p?.fontSize, frame?.zoom.zoom() ?? 16);
  };
  const [following, setFollowing] = createSignal(true);
  const [fullScreen, setFullScreen] = createSignal(false);
  const [exporting, setExporting] = createSignal(false);
  const [preview, setPreview] = createSignal<ExportRow[] | undefined>();
  let searchBox: HTMLInputElement | undefined;
  let root: HTMLDivElement | undefined;
  let scrollTo: (i: number, align: "start" | "center" | "end") => void = () => {};
  let visible: () => [number, number] = () => [0, 0];
  const [scrollTick, setScrollTick] = createSignal(0);

  const mode = () => s.searchMode[0]();
  const structured = () => s.processor[0]() === "structured";
  const showStatus = () => (v.version(), !v.status().ready || v.store.entries.length === 0);
  const filtersSet = () => v.levels().size < 7 || (mode() !== "find" && v.term() !== "");
  const logCount = v.logCount;

  const stepMatch = (by: 1 | -1) => {
    const n = v.matches().length;
    if (n === 0) return;
    const cur = v.step();
    const next = cur === undefined ? (by === 1 ? 0 : n - 1) : (cur + by + n) % n;
    v.setStep(next);
    setFollowing(false);
    const row = v.matches()[next];
    const [first, last] = visible();
    if (row < first || row > last) scrollTo(row, "center");
  };
  const focusedRow = () => {
    const i = v.step();
    return i === undefined ? undefined : v.matches()[i];
  };
  const highlight = () => (v.term() ? { term: v.term(), regex: s.regex.value(), caseSensitive: s.caseSensitive.value() } : undefined);

  const openExport = () => {
    if (!preview()) {
      const rows = exportRows(v.shown());
      if (rows.length > 0) setPreview(rows.slice(0, 10));
    }
    setExporting(true);
  };
  const follow = () => {
    setFollowing(true);
    if (v.shown().length) scrollTo(v.shown().length - 1, "end");
  };

  // Ctrl+F focuses the search box; Space inserts a separator.
  const onKey = (e: KeyboardEvent) => {
    if (!root || root.offsetParent === null) return;
    const typing = e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement;
    if (isCommandPressed(e) && e.key.toLowerCase() === "f") {
      e.preventDefault();
      searchBox?.focus();
      searchBox?.select();
    } else if (e.key === " " && !typing && !(e.target instanceof HTMLButtonElement)) {
      e.preventDefault();
      v.insertMark();
    }
  };
  onMount(() => window.addEventListener("keydown", onKey));
  onCleanup(() => window.removeEventListener("keydown", onKey));
  createEffect(on(v.version, () => setScrollTick((n) => n + 1)));

  const retrying = () => v.status().retrying.length;

  return (
    <div class="log-viewer" classList={{ "log-fullscreen": fullScreen() }} ref={root} data-testid="log-viewer">
      <Show when={fullScreen()}>
        <div class="log-fullscreen-head">
          <h1>{props.title ?? props.objectRef.name}</h1>
        </div>
      </Show>
      <ViewerActions
        v={v}
        id={props.actionBarId}
        following={following()}
        follow={follow}
        openExport={openExport}
        fullScreen={fullScreen()}
        exitFullScreen={() => setFullScreen(false)}
      />
      <div class="log-toolbar">
        <SearchBar v={v} ref={(el) => (searchBox = el)} stepMatch={stepMatch} />
        <Show when={retrying() > 0}>
          <span class="log-warn">
            Reconnecting {retrying()} of {v.status().total}
          </span>
        </Show>
        <div class="log-toolbar-end">
          <Show when={structured()}>
            <LevelMenu v={v} />
          </Show>
          <Show when={props.pods().length > 1 || v.union().length > 1}>
            <PodPicker v={v} pods={props.pods()} />
          </Show>
          <SinceMenu v={v} />
          <SettingsMenu v={v} fullScreen={fullScreen} setFullScreen={setFullScreen} />
        </div>
      </div>
      <Show when={s.histogram.value()}>
        <HistogramBar
          entries={v.shown()}
          structured={structured()}
          frames={frames}
          visible={() => visible()}
          tick={scrollTick()}
          seek={(i) => {
            setFollowing(false);
            scrollTo(i, "start");
            setScrollTick((n) => n + 1);
          }}
        />
      </Show>
      <div class="log-body-area">
        <Show
          when={!showStatus()}
          fallback={
            <StatusArea
              podsSelected={props.pods().filter((p) => v.selectedPods().has(podKey(p))).length}
              containersSelected={v.union().filter((c) => v.selectedContainers().has(c.name)).length}
              status={v.status()}
              noLogsYet={v.noLogsYet()}
            />
          }
        >
          <Show
            when={!(filtersSet() && logCount() === 0)}
            fallback={
              <div class="log-status" data-testid="log-status">
                <div class="log-status-title">No Matches</div>
                <div class="log-muted">No logs found for the selected filters</div>
                <button class="log-tool" onClick={v.resetFilters}>
                  Reset Filters
                </button>
              </div>
            }
          >
            <LogList
              entries={v.shown()}
              processor={s.processor[0]()}
              timestamp={s.timestamp[0]()}
              wrap={s.lineWrap.value()}
              prefix={v.rowPrefix()}
              showContainers={v.union().length > 1}
              highlight={highlight()}
              focused={focusedRow()}
              colourOf={(n) => v.colours.of(n)}
              following={following()}
              setFollowing={setFollowing}
              onScrolled={() => setScrollTick((n) => n + 1)}
              font={font()}
              frames={frames}
              bindScroll={(scroll, range) => {
                scrollTo = scroll;
                visible = range;
              }}
            />
          </Show>
        </Show>
      </div>
      <Show when={exporting()}>
        <ExportPanel
          entries={v.shown()}
          processor={s.processor[0]()}
          timestamp={s.timestamp[0]()}
          name={props.objectRef.name}
          preview={preview()}
          onClose={() => setExporting(false)}
        />
      </Show>
    </div>
  );
}
