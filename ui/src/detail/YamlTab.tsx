import { createMemo, createSignal, For, Match, Show, Suspense, Switch } from "solid-js";
import { Button } from "../components/Button";
import { Modal } from "../components/Modal";
import { errorText, patchObject } from "../command";
import { notify } from "../command/notify";
import { keysLabel } from "../frame/platform";
import { registerShortcut } from "../frame/shortcutsContext";
import { CodeEditor, DiffView } from "../editor";
import { valueAt, type PatchOp } from "../editor/patch";
import { objectForText, toYaml, type TextPosition } from "../editor/yamlText";
import type { WatchedObject } from "../watch/types";
import { ActionBar } from "./ActionBar";
import { useDetailView } from "./viewContext";
import { changesText, editState, notParsedText, OP_LABELS, resultText, shownValue, type EditState } from "./yamlEdit";

const EDIT_KEYS = ["Meta", "E"];
const APPLY_KEYS = ["Meta", "S"];
const CHANGES_KEYS = ["Meta", "P"];
const READ_ONLY_MESSAGE = `Use ${keysLabel(EDIT_KEYS)} to enable editing.`;

interface Edit {
  base: unknown;
  baseText: string;
}

type Dialog = "none" | "changes" | "out-of-sync";

const barButton = "rounded px-3 py-1 text-xs disabled:opacity-40";

function OperationList(props: { ops: PatchOp[]; base: unknown }) {
  return (
    <Show when={props.ops.length > 0} fallback={<p class="text-sm text-muted">No changes</p>}>
      <ol class="flex max-h-[60vh] flex-col gap-2 overflow-auto text-sm" data-testid="patch-operations">
        <For each={props.ops}>
          {(op) => (
            <li class="rounded border border-line p-2" data-testid="patch-operation" data-op={op.op}>
              <div class="flex gap-2">
                <span class="font-semibold">{OP_LABELS[op.op] ?? op.op}</span>
                <code>{op.path}</code>
                <Show when={"from" in op}>
                  <span class="text-muted">{`from ${(op as { from: string }).from}`}</span>
                </Show>
              </div>
              <Show when={op.op === "replace" || op.op === "remove"}>
                <pre class="whitespace-pre-wrap text-status-error line-through" data-testid="old-value">{shownValue(valueAt(props.base, op.path))}</pre>
              </Show>
              <Show when={"value" in op}>
                <pre class="whitespace-pre-wrap text-status-success" data-testid="new-value">{shownValue((op as { value: unknown }).value)}</pre>
              </Show>
            </li>
          )}
        </For>
      </ol>
    </Show>
  );
}

function PreviewDialog(props: { state: EditState; edit: Edit; text: string; count: number; busy: boolean; apply: () => void; onClose: () => void }) {
  const [mode, setMode] = createSignal<"diff" | "patch">("diff");
  const ops = () => (props.state.kind === "patch" ? props.state.ops : []);
  return (
    <Modal
      title="Preview"
      subtitle={changesText(props.count)}
      size="2xl"
      onClose={props.onClose}
      actions={
        <Button class="rounded bg-accent px-3 py-1 text-sm text-white disabled:opacity-40" shortcut={["Meta", "S"]} disabled={props.busy} onClick={() => props.apply()}>
          Apply
        </Button>
      }
    >
      <div data-testid="preview-dialog">
        <Switch>
          <Match when={props.state.kind !== "patch" && props.state}>
            {(s) => <pre class="text-sm whitespace-pre-wrap text-status-error">{(s() as { error: string }).error}</pre>}
          </Match>
          <Match when={props.state.kind === "patch"}>
            <div class="mb-2 flex gap-1 text-xs" role="radiogroup">
              <button class={`rounded px-2 py-1 ${mode() === "diff" ? "bg-base-300 text-strong" : ""}`} role="radio" aria-checked={mode() === "diff"} onClick={() => setMode("diff")}>
                YAML Diff
              </button>
              <button class={`rounded px-2 py-1 ${mode() === "patch" ? "bg-base-300 text-strong" : ""}`} role="radio" aria-checked={mode() === "patch"} onClick={() => setMode("patch")}>
                JSON Patch
              </button>
            </div>
            <Show when={mode() === "diff"} fallback={<OperationList ops={ops()} base={props.edit.base} />}>
              <Suspense>
                <DiffView original={props.edit.baseText} modified={resultText(props.edit.base, ops(), props.text)} class="h-[60vh] w-full" />
              </Suspense>
            </Show>
          </Match>
        </Switch>
      </div>
    </Modal>
  );
}

function OutOfSyncDialog(props: { object: WatchedObject; baseText: string; serverText: string; useLatest: () => void; onClose: () => void }) {
  const meta = () => props.object.metadata ?? {};
  const title = () => (meta().namespace ? `${meta().namespace}/${meta().name}` : (meta().name ?? ""));
  return (
    <Modal
      title={title()}
      subtitle={`${props.object.headers?.context ?? ""} · ${props.object.kind ?? ""}`}
      size="2xl"
      onClose={props.onClose}
      note="If you choose to use the latest version, it will discard your current edits."
      actions={
        <button class="rounded bg-accent px-3 py-1 text-sm text-white" onClick={() => props.useLatest()}>
          Use Latest
        </button>
      }
    >
      <div class="flex flex-col gap-2" data-testid="out-of-sync-dialog">
        <p class="text-sm">This resource has been updated on the server, and your current edits are based on an older version.</p>
        <div class="grid grid-cols-2 text-xs font-semibold">
          <span>Local Editor</span>
          <span>Server Version</span>
        </div>
        <Suspense>
          <DiffView original={props.baseText} modified={props.serverText} class="h-[55vh] w-full" />
        </Suspense>
      </div>
    </Modal>
  );
}

// The object as YAML: it follows the object, and edits it as a JSON Patch.
export function YamlTab(props: { object: WatchedObject }) {
  const view = useDetailView();
  const serverText = createMemo(() => toYaml(objectForText(props.object)));
  const [edit, setEdit] = createSignal<Edit>();
  const [text, setText] = createSignal("");
  const [dialog, setDialog] = createSignal<Dialog>("none");
  const [busy, setBusy] = createSignal(false);

  const state = createMemo(() => {
    const e = edit();
    return e ? editState(e.base, text()) : undefined;
  });
  const count = () => {
    const s = state();
    return s?.kind === "patch" ? s.ops.length : 0;
  };
  const outOfSync = () => {
    const e = edit();
    return e !== undefined && serverText() !== e.baseText;
  };
  const canApply = () => {
    const s = state();
    return !busy() && s !== undefined && (s.kind === "unpatchable" || (s.kind === "patch" && s.ops.length > 0));
  };

  // The watched object as it is now becomes the base of the edits.
  function rebase() {
    const base = JSON.parse(JSON.stringify(objectForText(props.object))) as unknown;
    const baseText = toYaml(base);
    setEdit({ base, baseText });
    setText(baseText);
  }
  function startEdit() {
    if (!edit()) rebase();
  }
  function stopEdit() {
    setEdit(undefined);
    setDialog("none");
  }
  function useLatest() {
    rebase();
    setDialog("none");
  }

  async function apply() {
    const s = state();
    if (!s || busy()) return;
    if (s.kind === "invalid") return notify.error("Invalid YAML", s.error);
    if (s.kind === "unpatchable") return notify.error("Unexpected Error", s.error);
    if (s.ops.length === 0) return;
    const o = props.object;
    setBusy(true);
    try {
      const ref = { context: o.headers?.context ?? "", apiVersion: o.apiVersion ?? "", kind: o.kind ?? "", namespace: o.metadata?.namespace, name: o.metadata?.name ?? "" };
      await patchObject(ref, s.ops, "json");
      notify.success("Success!", `${o.kind} ${o.metadata?.name} was modified!`);
      stopEdit();
    } catch (e) {
      notify.error("Unexpected Error", errorText(e));
    } finally {
      setBusy(false);
    }
  }

  registerShortcut(EDIT_KEYS, () => (edit() ? false : startEdit()));
  registerShortcut(APPLY_KEYS, () => (edit() ? void apply() : false));
  registerShortcut(CHANGES_KEYS, () => (edit() && count() > 0 ? void setDialog("changes") : false));
  registerShortcut(["Esc"], () => (edit() ? stopEdit() : false));

  return (
    <div class="relative h-full" data-testid="yaml-tab" data-mode={edit() ? "edit" : "view"}>
      <ActionBar tabId={view.tabId}>
        <Show when={!edit()}>
          <button class={`${barButton} hover:bg-base-300`} title={`Edit ${keysLabel(EDIT_KEYS)}`} onClick={startEdit}>
            Edit
          </button>
        </Show>
      </ActionBar>
      <Suspense>
        <CodeEditor
          value={edit() ? text() : serverText()}
          readOnly={!edit()}
          readOnlyMessage={READ_ONLY_MESSAGE}
          lineNumbers
          onChange={(t) => setText(t)}
          testId="yaml-editor"
        />
      </Suspense>
      <Show when={edit()}>
        {(e) => (
          <>
            <div class="absolute right-4 bottom-4 z-10 flex items-center gap-2 rounded-lg border border-line bg-base-200 p-2 shadow-lg" data-testid="edit-bar">
              <Show when={outOfSync()}>
                <button class={`${barButton} text-warn`} onClick={() => setDialog("out-of-sync")}>
                  Out of Sync
                </button>
              </Show>
              <Show
                when={state()?.kind === "invalid" && (state() as { error: string; at?: TextPosition })}
                fallback={
                  <button class={barButton} title={keysLabel(CHANGES_KEYS)} disabled={count() === 0} data-testid="change-count" onClick={() => setDialog("changes")}>
                    {changesText(count())}
                  </button>
                }
              >
                {(s) => (
                  <span class="px-3 py-1 text-xs text-status-error" title={s().error} data-testid="change-count">
                    {notParsedText(s().at)}
                  </span>
                )}
              </Show>
              <button class={barButton} title="Escape" onClick={stopEdit}>
                Cancel
              </button>
              <button class={`${barButton} bg-accent text-white`} title={keysLabel(APPLY_KEYS)} disabled={!canApply()} onClick={() => void apply()}>
                Apply
              </button>
            </div>
            <Show when={dialog() === "changes" && state()}>
              {(s) => <PreviewDialog state={s()} edit={e()} text={text()} count={count()} busy={busy()} apply={() => void apply()} onClose={() => setDialog("none")} />}
            </Show>
            <Show when={dialog() === "out-of-sync"}>
              <OutOfSyncDialog object={props.object} baseText={e().baseText} serverText={serverText()} useLatest={useLatest} onClose={() => setDialog("none")} />
            </Show>
          </>
        )}
      </Show>
    </div>
  );
}
