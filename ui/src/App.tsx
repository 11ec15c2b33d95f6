import { Route, Router, useLocation, type RouteSectionProps } from "@solidjs/router";
import { createResource, createSignal, ErrorBoundary, onCleanup, Show } from "solid-js";
import { ErrorView } from "./components/ErrorView";
import { NothingHere } from "./components/NotFound";
import { Notifications } from "./components/Notifications";
import { ContextPicker } from "./contexts/ContextPicker";
import { ContextsProvider } from "./contexts/ContextsProvider";
import { SettingsDoor } from "./contexts/settingsDoor";
import { Explorer, windowTabStore } from "./explorer/Explorer";
import { SignInHost } from "./signin/SignInDialogs";
import { FrameContext, type Preferences } from "./frame/FrameContext";
import { closeTarget, menuHandlers } from "./frame/menu";
import { createTheme } from "./frame/theme";
import { closeWindow, openWindow } from "./frame/windows";
import { createZoom } from "./frame/zoom";
import { invoke } from "./ipc";
import { PRODUCT_NAME } from "./product";
import { diskCache } from "./state/diskCache";

export { PRODUCT_NAME };

function NotFoundPage() {
  const location = useLocation();
  return <NothingHere path={location.pathname} back />;
}

function Shell(props: RouteSectionProps) {
  return (
    <ErrorBoundary fallback={(e) => <ErrorView error={e} />}>
      <ContextsProvider>
        <div class="flex h-full flex-col">
          <div class="min-h-0 flex-1">{props.children}</div>
        </div>
        <SettingsDoor />
        <SignInHost />
      </ContextsProvider>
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
        <Route path="/" component={ContextPicker} />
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
