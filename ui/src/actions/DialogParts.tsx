import { createMemo, For, Show, type JSX } from "solid-js";
import { Button } from "../components/Button";
import { Modal } from "../components/Modal";
import type { ObjectRef } from "../watch/types";
import { closeActionDialog } from "./dialogs";
import { countOfKinds, dialogSubtitle, dialogTitle, selectionSubtitle } from "./texts";

const CONFIRM_KEYS = ["Meta", "Enter"];

const BUTTON = "rounded px-3 py-1 text-sm text-white disabled:opacity-50";

// The dialog's primary button: Control+Enter, disabled while its command runs.
export function PrimaryButton(props: { onClick: () => unknown; danger?: boolean; disabled?: boolean; children: JSX.Element }) {
  return (
    <Button
      class={`${BUTTON} ${props.danger ? "bg-danger" : "bg-accent"}`}
      shortcut={CONFIRM_KEYS}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.children}
    </Button>
  );
}

export function Checkbox(props: { label: string; explanation?: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label class="flex items-start gap-2 text-sm">
      <input type="checkbox" class="mt-1" checked={props.checked} onChange={(e) => props.onChange(e.currentTarget.checked)} />
      <span class="flex flex-col">
        <span>{props.label}</span>
        <Show when={props.explanation}>
          <span class="text-xs text-muted">{props.explanation}</span>
        </Show>
      </span>
    </label>
  );
}

const byPlace = (a: ObjectRef, b: ObjectRef) =>
  a.context.localeCompare(b.context) || (a.namespace ?? "").localeCompare(b.namespace ?? "") || a.name.localeCompare(b.name);

// "Selected resources": sorted by context, namespace and name; the context
// only on the first row of each, and only when there are several.
export function SelectedResources(props: { refs: ObjectRef[]; extra?: { title: string; cell: (ref: ObjectRef) => JSX.Element } }) {
  const sorted = createMemo(() => [...props.refs].sort(byPlace));
  const contexts = () => new Set(props.refs.map((r) => r.context)).size > 1;
  const namespaces = () => props.refs.some((r) => r.namespace);
  const cell = "px-2 py-0.5 text-left";
  return (
    <div class="flex flex-col gap-1">
      <div class="text-xs font-medium text-muted">Selected resources</div>
      <div class="max-h-60 overflow-auto rounded border border-line">
        <table class="w-full text-xs" data-testid="selected-resources">
          <thead class="bg-base-100 text-muted">
            <tr>
              <Show when={contexts()}><th class={cell}>Context</th></Show>
              <Show when={namespaces()}><th class={cell}>Namespace</th></Show>
              <th class={cell}>Name</th>
              <Show when={props.extra}>{(x) => <th class={cell}>{x().title}</th>}</Show>
            </tr>
          </thead>
          <tbody>
            <For each={sorted()}>
              {(ref, i) => (
                <tr class="border-t border-line">
                  <Show when={contexts()}>
                    <td class={cell}>{i() === 0 || sorted()[i() - 1].context !== ref.context ? ref.context : ""}</td>
                  </Show>
                  <Show when={namespaces()}><td class={cell}>{ref.namespace || "-"}</td></Show>
                  <td class={cell}>{ref.name}</td>
                  <Show when={props.extra}>{(x) => <td class={cell}>{x().cell(ref)}</td>}</Show>
                </tr>
              )}
            </For>
          </tbody>
        </table>
      </div>
    </div>
  );
}

interface FrameProps {
  note?: JSX.Element;
  actions: JSX.Element;
  children: JSX.Element;
}

// A dialog about one object: its namespace and name, "{context} / {kind}".
export function ObjectDialog(props: FrameProps & { object: ObjectRef }) {
  return (
    <Modal title={dialogTitle(props.object)} subtitle={dialogSubtitle(props.object)} onClose={closeActionDialog} note={props.note} actions={props.actions}>
      {props.children}
    </Modal>
  );
}

// A dialog about a selection: "{Verb} {n} {kinds}", its context or how many.
export function SelectionDialog(props: FrameProps & { verb: string; refs: ObjectRef[] }) {
  return (
    <Modal
      title={`${props.verb} ${countOfKinds(props.refs.length, props.refs[0]?.kind ?? "")}`}
      subtitle={selectionSubtitle(props.refs)}
      size="large"
      onClose={closeActionDialog}
      note={props.note}
      actions={props.actions}
    >
      {props.children}
    </Modal>
  );
}
