import { usePreference } from "../preferences/PreferencesProvider";
import { useTheme } from "../frame/FrameContext";

const RELAYOUT_MS = 50;

// The look every editor shares: the log viewer's font, two points smaller, and the window's theme.
export function useEditorLook() {
  const [logViewer] = usePreference("logViewer");
  const theme = useTheme();
  return {
    fontSize: () => Math.max(6, (logViewer()?.fontSize ?? 12) - 2),
    theme: () => (theme() === "dark" ? "vs-dark" : "vs"),
  };
}

export const SHARED_OPTIONS = {
  fontFamily: "JetBrains Mono",
  minimap: { enabled: false },
  contextmenu: false,
  renderLineHighlight: "none",
  overviewRulerLanes: 0,
  hideCursorInOverviewRuler: true,
  overviewRulerBorder: false,
  padding: { top: 10 },
  automaticLayout: false,
  scrollBeyondLastLine: false,
  tabSize: 2,
  // Input through the hidden text area, so that the window's shortcuts know
  // the focus is in a text field and leave its keys to it.
  editContext: false,
} as const;

// Lays an editor out again shortly after its box changes size.
export function observeSize(el: HTMLElement, layout: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const observer = new ResizeObserver(() => {
    clearTimeout(timer);
    timer = setTimeout(layout, RELAYOUT_MS);
  });
  observer.observe(el);
  return () => {
    clearTimeout(timer);
    observer.disconnect();
  };
}
