import { IconX } from "@tabler/icons-solidjs";
import tippy, { type Instance } from "tippy.js";
import { createEffect, For, onCleanup, onMount, Show } from "solid-js";
import { render } from "solid-js/web";
import { filterHelp } from "../filter";
import { registerShortcut } from "../frame/shortcutsContext";

const FILTER_DEBOUNCE_MS = 250;

function HelpContent() {
  return (
    <div class="grid grid-cols-[auto_auto] gap-x-3 gap-y-0.5 p-1 text-xs" data-testid="filter-help">
      <For each={filterHelp}>
        {(entry) => (
          <>
            <span class="font-semibold whitespace-pre">{entry.label}</span>
            <code>{entry.example}</code>
          </>
        )}
      </For>
    </div>
  );
}

// The filter box: the text as typed, passed on 250 ms after the last key.
export function FilterBox(props: { value: string; onInput: (text: string) => void; onCommit: (text: string) => void }) {
  let input!: HTMLInputElement;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let help: Instance | undefined;

  const commitLater = (text: string) => {
    clearTimeout(timer);
    timer = setTimeout(() => props.onCommit(text), FILTER_DEBOUNCE_MS);
  };
  onCleanup(() => clearTimeout(timer));

  registerShortcut(["Meta", "F"], () => {
    input.focus();
    input.select();
  });

  // The help's content is rendered apart: tippy moves it into its popup.
  onMount(() => {
    const content = document.createElement("div");
    onCleanup(render(() => <HelpContent />, content));
    help = tippy(input, { content, placement: "bottom-start", trigger: "focus mouseenter" });
    onCleanup(() => help?.destroy());
  });
  // The help shows only while the box is empty.
  createEffect(() => (props.value === "" ? help?.enable() : (help?.hide(), help?.disable())));

  const set = (text: string) => {
    props.onInput(text);
    commitLater(text);
  };

  return (
    <div class="relative flex items-center">
      <input
        ref={input}
        type="text"
        placeholder="Filter..."
        data-testid="filter-box"
        class="h-6 w-56 rounded border border-line bg-transparent px-2 pr-6 text-xs outline-none focus:border-accent"
        value={props.value}
        onInput={(e) => set(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            input.blur();
          }
        }}
      />
      <Show when={props.value !== ""}>
        <button
          type="button"
          aria-label="Clear filter"
          data-testid="filter-clear"
          class="absolute right-1 text-muted hover:text-current"
          onClick={() => {
            clearTimeout(timer);
            props.onInput("");
            props.onCommit("");
          }}
        >
          <IconX size={12} />
        </button>
      </Show>
    </div>
  );
}
