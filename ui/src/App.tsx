import { Route, Router, useLocation, type RouteSectionProps } from "@solidjs/router";
import { createResource, ErrorBoundary, lazy, onCleanup, Show } from "solid-js";
import { ErrorView } from "./components/ErrorView";
import { NothingHere } from "./components/NotFound";
import { Notifications } from "./components/Notifications";
import { ContextPicker } from "./ContextPicker";
import { ContextsProvider } from "./contexts/ContextsProvider";
import { windowTabStore } from "./tabs/tabsContext";
import { FrameContext } from "./frame/FrameContext";
import { isCommandPressed } from "./frame/platform";
import { closeTarget, menuHandlers } from "./frame/menu";
import { createTheme } from "./frame/theme";
import { closeWindow, openWindow } from "./frame/windows";
import { registerShortcut } from "./frame/shortcutsContext";
import { createZoom, type Zoom } from "./frame/zoom";
import { PreferencesProvider, usePreferences } from "./preferences/PreferencesProvider";
import { openSettings, settingsOpen } from "./settings/tabs";
import { lazyHost, RootDialogs } from "./components/rootDialogs";
import { debugDialog } from "./terminals/debugDialogs";
import { portForwardRequest } from "./portforward/portForwardDialog";
import { helmDialog } from "./helm/dialogs";
import { SurveyHost } from "./survey/SurveyHost";
import { UpdateProvider } from "./updates/UpdateProvider";
import { diskCache } from "./state/diskCache";
import {
  createTerminalSessionsContext,
  TerminalSessionsContextProvider,
  type TerminalSessionsContext,
} from "./terminals/TerminalSessionsContextProvider";
import { migrateFavorites } from "./favorites/migration";

// The explorer and every view it holds load once a window first leaves the
// context picker: the start screen needs none of them.
const Explorer = lazy(() => import("./ExplorerRoot").then((m) => ({ default: m.Explorer })));

const SettingsDialog = lazyHost(settingsOpen, () => import("./settings/SettingsDialog").then((m) => m.SettingsDialog));
const DebugDialogs = lazyHost(debugDialog, () => import("./terminals/DebugDialogs").then((m) => m.DebugDialogs));
const PortForwardDialog = lazyHost(portForwardRequest, () => import("./portforward/PortForwardDialog").then((m) => m.PortForwardDialog));
const HelmDialogs = lazyHost(helmDialog, () => import("./helm/HelmDialogs").then((m) => m.HelmDialogs));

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
        <PortForwardDialog />
        <HelmDialogs />
        <RootDialogs />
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
    if (e.defaultPrevented || e.key !== "+" || !isCommandPressed(e) || e.altKey) return;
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
