import { createSignal, Suspense } from "solid-js";
import { errorText, patchObject } from "../../command";
import { notify } from "../../command/notify";
import { CodeEditor } from "../../editor";
import type { ObjectRef } from "../../watch/types";
import { detectLanguage, entryPatchBody } from "./entries";

const bar = "rounded px-2 py-0.5 text-xs hover:bg-base-300";

// Edits one key's value; saving a changed value sends the merge patch of that key.
export function EntryEditor(props: { objectRef: ObjectRef; entryKey: string; value: string; onClose: () => void }) {
  const [text, setText] = createSignal(props.value);
  const [full, setFull] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  async function save() {
    if (busy()) return;
    if (text() === props.value) return props.onClose();
    const r = props.objectRef;
    setBusy(true);
    try {
      await patchObject({ ...r, apiVersion: "v1" }, entryPatchBody(r.kind, props.entryKey, text()));
      props.onClose();
    } catch (e) {
      notify.error("Unexpected Error", errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return (
    <div
      class={`flex flex-col gap-1 ${full() ? "fixed inset-0 z-50 bg-base-100 p-3" : ""}`}
      data-testid="entry-editor"
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          props.onClose();
        }
      }}
    >
      <div class={`overflow-hidden rounded border border-line ${full() ? "min-h-0 flex-1" : "h-48"}`}>
        <Suspense>
          <CodeEditor value={props.value} language={detectLanguage(props.entryKey, props.value)} lineNumbers onChange={setText} testId="entry-editor-code" />
        </Suspense>
      </div>
      <div class="flex items-center gap-2">
        <button class={`${bar} bg-accent/20`} disabled={busy()} onClick={() => void save()}>Save</button>
        <button class={bar} onClick={() => props.onClose()}>Cancel</button>
        <button class={bar} onClick={() => setFull((f) => !f)}>{full() ? "Exit Full Screen" : "Full Screen"}</button>
      </div>
    </div>
  );
}
