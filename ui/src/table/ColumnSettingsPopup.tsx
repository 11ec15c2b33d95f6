import { IconColumns, IconGripVertical } from "@tabler/icons-solidjs";
import { createSignal, For, onCleanup, onMount, Show } from "solid-js";
import { FIXED_COLUMNS, type ColumnSettings, type UserColumn } from "./columnSettings";
import type { ColumnsDef } from "./columns";

interface ColumnSettingsProps {
  columnsDef: ColumnsDef;
  settings: ColumnSettings;
  // Columns the list can draw now: Context and Namespace not over exactly one.
  offered: (key: string) => boolean;
  userColumns: Record<string, UserColumn>;
  // Label and annotation keys of the current rows, sorted.
  labelKeys: string[];
  annotationKeys: string[];
  canReset: boolean;
  onToggle: (key: string) => void;
  onMove: (from: string, to: string) => void;
  onAdd: (column: UserColumn) => void;
  onDelete: (key: string) => void;
  onReset: () => void;
}

function AddColumnForm(props: ColumnSettingsProps & { onDone: () => void }) {
  const taken = (key: string) => key in props.columnsDef;
  const first = () =>
    [...props.labelKeys.map((k) => `labels.${k}`), ...props.annotationKeys.map((k) => `annotations.${k}`)].find((k) => !taken(k)) ?? "";
  const [choice, setChoice] = createSignal(first());
  const [title, setTitle] = createSignal("");
  const save = () => {
    const m = /^(labels|annotations)\.(.+)$/.exec(choice());
    if (!m) return;
    props.onAdd({ source: m[1] as UserColumn["source"], sourceName: m[2], title: title().trim() || m[2] });
    props.onDone();
  };
  const group = (label: string, source: string, keys: string[]) => (
    <Show when={keys.length > 0}>
      <optgroup label={label}>
        <For each={keys}>
          {(k) => (
            <option value={`${source}.${k}`} disabled={taken(`${source}.${k}`)}>
              {k}
            </option>
          )}
        </For>
      </optgroup>
    </Show>
  );
  return (
    <div class="flex flex-col gap-2 border-t border-line p-2" data-testid="add-column-form">
      <select class="rounded border border-line bg-base-100 px-1 py-0.5" value={choice()} onChange={(e) => setChoice(e.currentTarget.value)}>
        {group("Labels", "labels", props.labelKeys)}
        {group("Annotations", "annotations", props.annotationKeys)}
      </select>
      <input
        type="text"
        placeholder="Title (optional)"
        class="rounded border border-line bg-transparent px-1 py-0.5"
        value={title()}
        onInput={(e) => setTitle(e.currentTarget.value)}
      />
      <div class="flex justify-end gap-2">
        <button type="button" class="rounded px-2 py-0.5 hover:bg-soft/10" onClick={() => props.onDone()}>
          Cancel
        </button>
        <button type="button" class="rounded bg-accent px-2 py-0.5 text-white disabled:opacity-50" disabled={choice() === ""} onClick={save}>
          Save
        </button>
      </div>
    </div>
  );
}

// The button and popup where columns are shown, hidden, moved and added.
export function ColumnSettingsButton(props: ColumnSettingsProps) {
  const [open, setOpen] = createSignal(false);
  const [adding, setAdding] = createSignal(false);
  const [dragging, setDragging] = createSignal<string>();
  let box!: HTMLDivElement;
  const outside = (e: MouseEvent) => {
    if (open() && !box.contains(e.target as Node)) setOpen(false);
  };
  const escape = (e: KeyboardEvent) => {
    if (open() && e.key === "Escape") {
      e.stopPropagation();
      setOpen(false);
    }
  };
  onMount(() => {
    document.addEventListener("mousedown", outside, true);
    document.addEventListener("keydown", escape, true);
  });
  onCleanup(() => {
    document.removeEventListener("mousedown", outside, true);
    document.removeEventListener("keydown", escape, true);
  });
  const ordered = () =>
    Object.keys(props.settings)
      .filter(props.offered)
      .sort((a, b) => props.settings[a].order - props.settings[b].order);
  const canAdd = () =>
    [...props.labelKeys.map((k) => `labels.${k}`), ...props.annotationKeys.map((k) => `annotations.${k}`)].some((k) => !(k in props.columnsDef));

  return (
    <div class="relative" ref={box}>
      <button
        type="button"
        aria-label="Column Settings"
        title="Column Settings"
        class="flex h-6 w-6 items-center justify-center rounded hover:bg-soft/10"
        onClick={() => {
          setOpen(!open());
          setAdding(false);
        }}
      >
        <IconColumns size={16} />
      </button>
      <Show when={open()}>
        <div class="absolute top-7 right-0 z-40 w-72 rounded border border-line bg-base-100 text-xs shadow-lg" data-testid="column-settings">
          <ul class="max-h-96 overflow-auto py-1">
            <For each={ordered()}>
              {(key) => (
                <li
                  data-column={key}
                  draggable="true"
                  class={`flex items-center gap-2 px-2 py-1 ${dragging() === key ? "opacity-50" : ""}`}
                  onDragStart={(e) => {
                    setDragging(key);
                    e.dataTransfer?.setData("text/plain", key);
                  }}
                  onDragEnd={() => setDragging(undefined)}
                  onDragOver={(e) => e.preventDefault()}
                  onDrop={(e) => {
                    e.preventDefault();
                    const from = dragging();
                    if (from) props.onMove(from, key);
                    setDragging(undefined);
                  }}
                >
                  <IconGripVertical size={12} class="cursor-grab text-muted" />
                  <Show when={!FIXED_COLUMNS.has(key)} fallback={<span class="w-[13px]" />}>
                    <input
                      type="checkbox"
                      aria-label={`Show ${props.columnsDef[key]?.title ?? key}`}
                      checked={props.settings[key].visible}
                      onChange={() => props.onToggle(key)}
                    />
                  </Show>
                  <span class="flex-1 truncate">{props.columnsDef[key]?.title ?? key}</span>
                  <Show when={props.userColumns[key]}>
                    <span class="truncate text-muted">{key}</span>
                    <button type="button" class="text-red-500 hover:underline" onClick={() => props.onDelete(key)}>
                      Delete
                    </button>
                  </Show>
                </li>
              )}
            </For>
          </ul>
          <Show
            when={adding()}
            fallback={
              <div class="flex justify-between border-t border-line p-2">
                <button type="button" class="rounded px-2 py-0.5 hover:bg-soft/10 disabled:opacity-50" disabled={!canAdd()} onClick={() => setAdding(true)}>
                  Add custom column
                </button>
                <button type="button" class="rounded px-2 py-0.5 hover:bg-soft/10 disabled:opacity-50" disabled={!props.canReset} onClick={() => props.onReset()}>
                  Reset to default
                </button>
              </div>
            }
          >
            <AddColumnForm {...props} onDone={() => setAdding(false)} />
          </Show>
        </div>
      </Show>
    </div>
  );
}
