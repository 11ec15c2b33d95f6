import { Route, Router, useLocation, type RouteSectionProps } from "@solidjs/router";
import { createResource, ErrorBoundary, onCleanup, Show } from "solid-js";
import { ErrorView } from "./components/ErrorView";
import { NothingHere } from "./components/NotFound";
import { Notifications } from "./components/Notifications";
import { ContextPicker } from "./contexts/ContextPicker";
import { ContextsProvider } from "./contexts/ContextsProvider";
import { Explorer, windowTabStore } from "./explorer/Explorer";
import { FrameContext } from "./frame/FrameContext";
import { closeTarget, menuHandlers } from "./frame/menu";
import { createTheme } from "./frame/theme";
import { closeWindow, openWindow } from "./frame/windows";
import { registerShortcut } from "./frame/shortcutsContext";
import { createZoom, type Zoom } from "./frame/zoom";
import { PreferencesProvider, usePreferences } from "./preferences/PreferencesProvider";
import { PortForwardDialog } from "./portforward/PortForwardDialog";
import { HelmDialogs } from "./helm/HelmDialogs";
import { TriggerDialog } from "./kinds/cronjob/TriggerDialog";
import { SettingsDialog } from "./settings/SettingsDialog";
import { openSettings } from "./settings/tabs";
import { SignInHost } from "./signin/SignInDialogs";
import { SurveyHost } from "./survey/SurveyHost";
import { UpdateProvider } from "./updates/UpdateProvider";
import { PRODUCT_NAME } from "./product";
import { diskCache } from "./state/diskCache";
import { DebugDialogs } from "./terminals/DebugDialogs";
import { DrainDialogs } from "./kinds/node/drain";
import { PromoteDialogs } from "./rollouts/promote";
import { SyncDialogs } from "./ext/argocd/sync";
import {
  createTerminalSessionsContext,
  TerminalSessionsContextProvider,
  type TerminalSessionsContext,
} from "./terminals/TerminalSessionsContextProvider";
import { migrateFavorites } from "./favorites/migration";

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
        <SettingsDialog />
        <DebugDialogs />
        <DrainDialogs />
        <PromoteDialogs />
        <SyncDialogs />
        <PortForwardDialog />
        <HelmDialogs />
        <TriggerDialog />
        <SignInHost />
        <SurveyHost />
      </ContextsProvider>
    </ErrorBoundary>
  );
}

function installMenuActions(zoom: Zoom, terminals: TerminalSessionsContext) {
  menuHandlers.onMenuAction("settings", () => openSettings("general"));
  menuHandlers.onMenuAction("new_window", () => openWindow());
  menuHandlers.onMenuAction("zoom_in", zoom.zoomIn);
  menuHandlers.onMenuAction("zoom_out", zoom.zoomOut);
  menuHandlers.onMenuAction("zoom_reset", zoom.zoomReset);
  menuHandlers.onMenuAction("close_window_custom", () => {
    const tabs = windowTabStore();
    const target = closeTarget({ terminalFocused: terminals.closeFocusedActiveSession(), tabCount: tabs.tabs().length });
    if (target === "session") return;
    const id = tabs.selectedId();
    if (target === "tab" && id) tabs.closeTab(id);
    else return closeWindow();
  });
  const unlisten = menuHandlers.listen();
  onCleanup(() => void unlisten.then((u) => u()));
}

// Zoom In answers Ctrl++ (Shift and "=" on most layouts, or the keypad's "+")
// as it does Ctrl+=, which comes as the menu's event; a key the page took is left alone.
function installZoomKeys(zoom: Zoom) {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented || e.key !== "+" || !e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    zoom.zoomIn();
  };
  window.addEventListener("keydown", onKey);
  onCleanup(() => window.removeEventListener("keydown", onKey));
}

// Inside the preferences: the theme follows them once they are first read.
function FrameBody(props: { zoom: Zoom }) {
  const preferences = usePreferences();
  const theme = createTheme(() => (preferences.loaded() ? preferences.preferences().theme : "dark"));
  const terminals = createTerminalSessionsContext();
  installMenuActions(props.zoom, terminals);
  installZoomKeys(props.zoom);
  registerShortcut(["Meta", "/"], () => openSettings("shortcuts"));
  return (
    <FrameContext.Provider value={{ zoom: props.zoom, theme }}>
      <UpdateProvider>
        <TerminalSessionsContextProvider value={terminals}>
          <Router root={Shell}>
            <Route path="/" component={ContextPicker} />
            <Route path="/explore/:contexts/*" component={Explorer} />
            <Route path="*" component={NotFoundPage} />
          </Router>
        </TerminalSessionsContextProvider>
        <Notifications />
      </UpdateProvider>
    </FrameContext.Provider>
  );
}

function Frame() {
  const zoom = createZoom(diskCache());
  return (
    <PreferencesProvider>
      <FrameBody zoom={zoom} />
    </PreferencesProvider>
  );
}

// The root of a window: nothing renders before the disk cache is ready.
export function App() {
  const [ready] = createResource(() =>
    diskCache().onReady.then(() => {
      migrateFavorites(diskCache());
      return true;
    }),
  );
  return (
    <Show when={ready()}>
      <Frame />
    </Show>
  );
}
