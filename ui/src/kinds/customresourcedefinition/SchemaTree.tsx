import { createSignal, For, Show } from "solid-js";
import { schemaLines, type SchemaColor } from "./schema";

// One colour per type and theme.
const TYPE_CLASS: Record<SchemaColor, string> = {
  string: "text-emerald-300 [html[data-theme=light]_&]:text-emerald-700",
  integer: "text-sky-300 [html[data-theme=light]_&]:text-sky-700",
  boolean: "text-amber-300 [html[data-theme=light]_&]:text-amber-700",
  array: "text-fuchsia-300 [html[data-theme=light]_&]:text-fuchsia-700",
  object: "text-violet-300 [html[data-theme=light]_&]:text-violet-700",
  other: "text-muted",
};

// The properties of one schema level; a key with properties of its own
// opens the next level below it. Descriptions are shown as plain text.
export function SchemaTree(props: { properties: unknown }) {
  return (
    <div class="flex flex-col" data-testid="schema-level">
      <For each={schemaLines(props.properties)}>
        {(line) => {
          const [open, setOpen] = createSignal(false);
          return (
            <div class="flex flex-col" data-testid="schema-property" data-key={line.key}>
              <div class="flex min-w-0 items-baseline gap-2 py-0.5 font-mono text-xs">
                <Show when={line.children} fallback={<span class="shrink-0 text-strong">{line.key}</span>}>
                  <button type="button" class="shrink-0 text-strong hover:underline" aria-expanded={open()} onClick={() => setOpen(!open())} data-testid="schema-key">
                    <span class="mr-1 inline-block w-2 text-muted">{open() ? "▾" : "▸"}</span>
                    {line.key}
                  </button>
                </Show>
                <span class={`shrink-0 ${TYPE_CLASS[line.color]}`} data-testid="schema-type" data-type-color={line.color}>
                  {line.type}
                </span>
                <Show when={line.description}>
                  <span class="min-w-0 whitespace-pre-wrap font-sans text-muted" data-testid="schema-description">{line.description}</span>
                </Show>
              </div>
              <Show when={open() && line.children}>
                {(children) => (
                  <div class="ml-2 border-l border-line pl-4">
                    <SchemaTree properties={children()} />
                  </div>
                )}
              </Show>
            </div>
          );
        }}
      </For>
    </div>
  );
}
