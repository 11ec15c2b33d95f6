import { createSignal, For, Show } from "solid-js";
import { notify, saveFileDialog, writeTextFile } from "../command";
import { exportFileName, exportRows, exportText, EXPORT_EXTENSIONS, SAMPLE_ROWS, type ExportFormat, type ExportRow } from "./exportLogs";
import type { Processor } from "./filter";
import type { TimestampFormat } from "./format";
import type { LogEntry } from "./types";

const FORMATS: [ExportFormat, string][] = [
  ["text", "Text"],
  ["json", "JSON"],
  ["csv", "CSV"],
];
const COPIED_MS = 2000;

export function ExportPanel(props: {
  entries: LogEntry[];
  processor: Processor;
  timestamp: TimestampFormat;
  name?: string;
  preview: ExportRow[] | undefined;
  onClose: () => void;
}) {
  const [format, setFormat] = createSignal<ExportFormat>("text");
  const [copied, setCopied] = createSignal(false);
  const rows = () => exportRows(props.entries);
  const preview = () => exportText(props.preview ?? SAMPLE_ROWS, format(), props.processor, props.timestamp);
  const text = () => exportText(rows(), format(), props.processor, props.timestamp);

  const copy = async () => {
    await navigator.clipboard.writeText(text());
    setCopied(true);
    setTimeout(() => setCopied(false), COPIED_MS);
  };
  const download = async () => {
    const path = await saveFileDialog({
      options: { defaultPath: exportFileName(props.name, format()), filters: [{ name: FORMATS.find((f) => f[0] === format())![1], extensions: [EXPORT_EXTENSIONS[format()]] }] },
    });
    if (!path) return;
    await writeTextFile({ path, data: text() });
    notify.success("Logs exported!");
    props.onClose();
  };

  return (
    <div class="log-export" role="dialog" aria-label="Export">
      <div class="log-export-head">
        <h2>Export</h2>
        <span class="log-muted">{rows().length} rows</span>
        <button class="log-tool ml-auto" aria-label="Close" onClick={() => props.onClose()}>
          ×
        </button>
      </div>
      <div class="log-export-formats" role="radiogroup">
        <For each={FORMATS}>
          {([f, label]) => (
            <button class="log-tool" classList={{ "log-active": format() === f }} role="radio" aria-checked={format() === f} onClick={() => setFormat(f)}>
              {label}
            </button>
          )}
        </For>
      </div>
      <pre class="log-export-preview" data-testid="export-preview">
        {preview()}
      </pre>
      <div class="log-export-actions">
        <button class="log-tool" onClick={() => void copy()}>
          <Show when={copied()} fallback="Copy">
            ✓ Copy
          </Show>
        </button>
        <button class="log-tool log-primary" onClick={() => void download()}>
          Download
        </button>
      </div>
    </div>
  );
}
