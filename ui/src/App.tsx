import { Route, Router, useLocation, type RouteSectionProps } from "@solidjs/router";
import { createResource, createEffect, createSignal, ErrorBoundary, onCleanup, Show } from "solid-js";
import { ErrorView } from "./components/ErrorView";
import { NothingHere } from "./components/NotFound";
import { Notifications } from "./components/Notifications";
import { Explorer, windowTabStore } from "./explorer/Explorer";
import { FrameContext, type Preferences } from "./frame/FrameContext";
import { closeTarget, menuHandlers } from "./frame/menu";
import { createTheme } from "./frame/theme";
import { closeWindow, openWindow } from "./frame/windows";
import { createZoom } from "./frame/zoom";
import { invoke, log, windowLabel } from "./ipc";
import { PRODUCT_NAME } from "./product";
import { diskCache } from "./state/diskCache";

export { PRODUCT_NAME };

function nextPaint(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

// The start screen of a window; the context picker takes its place.
function Start() {
  const [forwards] = createResource(() => invoke<unknown[]>("list_all_portforward"));
  createEffect(() => {
    if (forwards.state !== "ready" && forwards.state !== "errored") return;
    const answer = forwards.state === "ready" ? JSON.stringify(forwards()) : String(forwards.error);
    void nextPaint().then(() =>
      log("debug", `window ${windowLabel()} rendered; list_all_portforward answered ${answer}`).catch(() => {}),
    );
  });
  return (
    <main class="flex h-full flex-col items-center justify-center gap-4">
      <div class="fixed top-0 right-0 left-0 h-7" data-drag-region />
      <h1 class="text-4xl font-semibold text-strong">{PRODUCT_NAME}</h1>
      <p class="text-sm" data-testid="forwards">
        <Show when={!forwards.loading} fallback="Connecting to the native side…">
          <Show when={!forwards.error} fallback={<span class="text-red-400">{String(forwards.error)}</span>}>
            Port forwards: <code class="text-accent">{JSON.stringify(forwards())}</code>
          </Show>
        </Show>
      </p>
    </main>
  );
}

function NotFoundPage() {
  const location = useLocation();
  return <NothingHere path={location.pathname} back />;
}

function Shell(props: RouteSectionProps) {
  return (
    <ErrorBoundary fallback={(e) => <ErrorView error={e} />}>
      <div class="flex h-full flex-col">
        <div class="min-h-0 flex-1">{props.children}</div>
      </div>
    </ErrorBoundary>
  );
}

function installMenuActions(zoom: ReturnType<typeof createZoom>) {
  menuHandlers.onMenuAction("new_window", () => openWindow());
  menuHandlers.onMenuAction("zoom_in", zoom.zoomIn);
  menuHandlers.onMenuAction("zoom_out", zoom.zoomOut);
  menuHandlers.onMenuAction("zoom_reset", zoom.zoomReset);
  menuHandlers.onMenuAction("close_window_custom", () => {
    const tabs = windowTabStore();
    const target = closeTarget({ terminalFocused: false, tabCount: tabs.tabs().length });
    const id = tabs.selectedId();
    if (target === "tab" && id) tabs.closeTab(id);
    else return closeWindow();
  });
  const unlisten = menuHandlers.listen();
  onCleanup(() => void unlisten.then((u) => u()));
}

// Zoom In answers Ctrl++ (Shift and "=" on most layouts, or the keypad's "+")
// as it does Ctrl+=, which comes as the menu's event; a key the page took is left alone.
function installZoomKeys(zoom: ReturnType<typeof createZoom>) {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented || e.key !== "+" || !e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    zoom.zoomIn();
  };
  window.addEventListener("keydown", onKey);
  onCleanup(() => window.removeEventListener("keydown", onKey));
}

function Frame() {
  const zoom = createZoom(diskCache());
  const [preferences, setPreferences] = createSignal<Preferences | undefined>(undefined);
  invoke<Preferences | null>("get_preferences").then(
    (p) => setPreferences(p ?? {}),
    () => setPreferences({}),
  );
  const theme = createTheme(() => preferences()?.theme);
  installMenuActions(zoom);
  installZoomKeys(zoom);
  return (
    <FrameContext.Provider value={{ zoom, theme, preferences }}>
      <Router root={Shell}>
        <Route path="/" component={Start} />
        <Route path="/explore/:contexts/*" component={Explorer} />
        <Route path="*" component={NotFoundPage} />
      </Router>
      <Notifications />
    </FrameContext.Provider>
  );
}

// The root of a window: nothing renders before the disk cache is ready.
export function App() {
  const [ready] = createResource(() => diskCache().onReady.then(() => true));
  return (
    <Show when={ready()}>
      <Frame />
    </Show>
  );
}
