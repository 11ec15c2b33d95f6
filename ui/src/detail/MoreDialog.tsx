import { createMemo, createSignal, For, onMount, Show } from "solid-js";
import { Modal } from "../components/Modal";
import { AgeCell } from "../table/AgeCell";
import { filterEntries } from "./referencedBy";
import { ObjectLink, type LinkTarget } from "./ObjectLink";

export interface DialogEntry extends LinkTarget {
  status?: string;
  creationTimestamp?: string;
}

// Every entry of one group, with a filter by name.
export function MoreDialog(props: { title: string; context: string; kind: string; entries: DialogEntry[]; onClose: () => void }) {
  const [text, setText] = createSignal("");
  const shown = createMemo(() => filterEntries(props.entries, text()));
  let input!: HTMLInputElement;
  onMount(() => input.focus());
  return (
    <Modal title={props.title} subtitle={`${props.context} / ${props.kind}`} size="large" onClose={props.onClose}>
      <div class="flex flex-col gap-3" data-testid="more-dialog">
        <div class="flex items-center gap-3">
          <input
            ref={input}
            class="flex-1 rounded border border-line bg-transparent px-2 py-1 text-sm"
            placeholder="Filter by name"
            value={text()}
            onInput={(e) => setText(e.currentTarget.value)}
          />
          <span class="text-xs text-muted" data-testid="more-count">{`${shown().length} ${props.kind}s`}</span>
        </div>
        <Show when={shown().length > 0} fallback={<p class="text-sm text-muted">{`No matching resources for '${text()}'`}</p>}>
          <div class="grid max-h-[60vh] grid-cols-3 gap-2 overflow-auto text-sm" data-testid="more-entries">
            <For each={shown()}>
              {(e) => (
                <div class="flex min-w-0 flex-col rounded border border-line p-2" data-testid="more-entry">
                  <ObjectLink to={e} />
                  <div class="flex gap-2 text-xs text-muted">
                    <Show when={e.status}>{(s) => <span data-status={s()}>{s()}</span>}</Show>
                    <Show when={e.creationTimestamp}>{(t) => <AgeCell timestamp={t()} />}</Show>
                  </div>
                </div>
              )}
            </For>
          </div>
        </Show>
      </div>
    </Modal>
  );
}
