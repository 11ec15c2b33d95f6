// The code editor and what it needs, in the editor's own chunks.
import * as monaco from "monaco-editor/editor/editor.api";
import "monaco-editor/features/bracketMatching/register";
import "monaco-editor/features/clipboard/register";
import "monaco-editor/features/comment/register";
import "monaco-editor/features/diffEditor/register";
import "monaco-editor/features/find/register";
import "monaco-editor/features/folding/register";
import "monaco-editor/features/hover/register";
import "monaco-editor/features/indentation/register";
import "monaco-editor/features/linesOperations/register";
import "monaco-editor/features/links/register";
import "monaco-editor/features/multicursor/register";
import "monaco-editor/features/readOnlyMessage/register";
import "monaco-editor/features/wordHighlighter/register";
import "monaco-editor/languages/definitions/yaml/register";
import { openExternal } from "../ipc/opener";
import { registerLanguages } from "./languages";
import { isWebAddress } from "./links";

// The editor's worker is a file of the embedded assets, started as a module
// worker from the page's own origin (the content policy admits nothing else).
// Its first answer is noted on the document (`data-editor-worker`), for
// whoever checks that the editor's work runs off the page's thread.
(globalThis as { MonacoEnvironment?: object }).MonacoEnvironment = {
  getWorker: (_module: string, label: string) => {
    const worker = new Worker(new URL("./editor.worker.ts", import.meta.url), { type: "module", name: label });
    worker.addEventListener("message", () => (document.documentElement.dataset.editorWorker = "answered"), { once: true });
    return worker;
  },
};

registerLanguages(monaco);

// Addresses found in cluster texts open in the system's browser, and only
// web addresses do; the editor never opens anything itself.
monaco.editor.registerLinkOpener({
  open(resource: monaco.Uri) {
    const text = resource.toString(true);
    if (isWebAddress(text)) void openExternal(text).catch(() => {});
    return true;
  },
});

export { monaco };
