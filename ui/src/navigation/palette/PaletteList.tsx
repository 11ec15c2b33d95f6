import { For, Show, type JSX } from "solid-js";

interface PaletteRow {
  key: string;
  label: string;
  sublabel?: string;
}

// The rows of either mode: the selected one marked, pointer movement selects, a click opens.
export function PaletteList(props: { rows: PaletteRow[]; selected: number; select: (i: number) => void; open: (i: number) => void; empty?: JSX.Element }) {
  return (
    <div class="max-h-[60vh] overflow-y-auto py-1" role="listbox" data-testid="palette-list">
      <Show when={props.rows.length > 0} fallback={props.empty}>
        <For each={props.rows}>
          {(row, i) => (
            <div
              role="option"
              aria-selected={i() === props.selected}
              class={`flex cursor-pointer items-baseline gap-2 px-3 py-1.5 text-sm ${i() === props.selected ? "bg-accent/20 text-strong" : ""}`}
              onMouseMove={() => props.select(i())}
              onClick={() => props.open(i())}
            >
              <span class="truncate">{row.label}</span>
              <Show when={row.sublabel}>
                <span class="truncate text-xs text-muted">{row.sublabel}</span>
              </Show>
            </div>
          )}
        </For>
      </Show>
    </div>
  );
}

export function Hints(props: { hints: [string, string][] }) {
  return (
    <div class="flex gap-4 border-t border-soft/10 px-3 py-1.5 text-[11px] text-muted" data-testid="palette-hints">
      <For each={props.hints}>
        {([key, word]) => (
          <span>
            <kbd class="mr-1 rounded bg-soft/15 px-1">{key}</kbd>
            {word}
          </span>
        )}
      </For>
    </div>
  );
}
