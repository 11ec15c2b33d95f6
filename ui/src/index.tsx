import { render } from "solid-js/web";
import { App } from "./App";
import { installErrorHandlers } from "./command/handlers";
import { hasNativeBridge } from "./ipc";
import { refreshListMetrics, refreshObjectMetrics } from "./metrics/refresh";
import { diskCache } from "./state/diskCache";
import { provideMetricsRefreshers } from "./watch";
import "./fonts";
import "./index.css";

installErrorHandlers();
diskCache();
provideMetricsRefreshers({ list: refreshListMetrics, object: refreshObjectMetrics });

// The browser's own context menu never shows; dropped files are ignored
// unless a view takes them.
document.addEventListener("contextmenu", (e) => {
  e.preventDefault();
  getSelection()?.removeAllRanges();
});
document.addEventListener("dragover", (e) => e.preventDefault());
document.addEventListener("drop", (e) => e.preventDefault());

// Without a bridge to the native side (a served page opened without its key)
// there is nothing to show: the transport says what to open instead.
const root = document.getElementById("root");
if (root && hasNativeBridge()) render(() => <App />, root);
