import { createSignal, Show, Suspense } from "solid-js";
import { CodeEditor } from "../../editor";
import { CopyButton } from "../../detail/CopyButton";
import type { ObjectRef } from "../../watch/types";
import { EntryKey, whenInView } from "./DataEntries";
import { EntryEditor } from "./EntryEditor";
import { detectLanguage, valueEditorHeight, type DataEntry } from "./entries";

export const editButton = (onClick: () => void) => (
  <button class="text-muted hover:text-strong" title="Edit" aria-label="Edit" onClick={onClick}>
    ✎
  </button>
);

// A value in its language: plain text as it is, anything else in a read-only
// editor mounted once the entry comes into view.
function EntryValue(props: { entryKey: string; value: string }) {
  const language = () => detectLanguage(props.entryKey, props.value);
  const [seen, setSeen] = createSignal(false);
  return (
    <Show when={language() !== "plaintext"} fallback={<pre class="whitespace-pre-wrap break-all text-xs" data-testid="entry-text">{props.value}</pre>}>
      <div ref={(el) => whenInView(el, () => setSeen(true))} class="overflow-hidden rounded border border-line" style={{ height: `${valueEditorHeight(props.value)}rem` }} data-testid="entry-code" data-language={language()}>
        <Show when={seen()}>
          <Suspense>
            <CodeEditor value={props.value} language={language()} readOnly lineNumbers scrollable={false} />
          </Suspense>
        </Show>
      </div>
    </Show>
  );
}

export function ConfigMapEntry(props: { objectRef: ObjectRef; entry: DataEntry }) {
  const [editing, setEditing] = createSignal(false);
  return (
    <div class="group flex flex-col gap-1 p-2" data-testid="data-entry" data-key={props.entry.key}>
      <EntryKey name={props.entry.key}>
        {editButton(() => setEditing(true))}
        <CopyButton text={props.entry.stored} tooltip="Copy Value" />
      </EntryKey>
      <Show when={editing()} fallback={<EntryValue entryKey={props.entry.key} value={props.entry.stored} />}>
        <EntryEditor objectRef={props.objectRef} entryKey={props.entry.key} value={props.entry.stored} onClose={() => setEditing(false)} />
      </Show>
    </div>
  );
}
