import { lazy } from "solid-js";

// The editor ships in chunks of its own, fetched when a screen first shows one.
export const CodeEditor = lazy(() => import("./MonacoEditor"));
export const DiffView = lazy(() => import("./MonacoDiffView"));
