import { createSignal, For, onMount, Show, Suspense } from "solid-js";
import { Button } from "./Button";
import { Modal } from "./Modal";
import { TabLink } from "./TabLink";
import { CodeEditor, DiffView } from "../editor";
import type { TabViewProps } from "../tabs/views";

const SWATCHES = [
  ["base-100", "bg-base-100"],
  ["base-200", "bg-base-200"],
  ["soft", "bg-soft"],
  ["strong", "bg-strong"],
  ["accent", "bg-accent"],
] as const;

const STATUS = [
  ["success", "bg-green-500"],
  ["warning", "bg-amber-500"],
  ["error", "bg-red-500"],
  ["info", "bg-sky-500"],
  ["muted", "bg-neutral-500"],
] as const;

const button = "rounded bg-base-200 px-3 py-1 text-sm text-strong disabled:opacity-40";

function Swatches(props: { title: string; colours: readonly (readonly [string, string])[] }) {
  return (
    <section class="flex flex-col gap-2">
      <h2 class="text-sm font-semibold text-strong">{props.title}</h2>
      <div class="flex gap-3">
        <For each={props.colours}>
          {([name, cls]) => (
            <div class="flex flex-col items-center gap-1 text-xs">
              <div class={`h-10 w-16 rounded border border-white/10 ${cls}`} />
              {name}
            </div>
          )}
        </For>
      </div>
    </section>
  );
}

const SAMPLE_YAML = "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\nspec:\n  replicas: 3\n";

// A sample page of the UI's buttons, links, editors, colours and dialog; the buttons'
// presses are listed below them, in order.
export default function DesignSystem(props: TabViewProps) {
  const [pressed, setPressed] = createSignal<string[]>([]);
  const press = (name: string) => setPressed((list) => [...list, name]);
  const [dialog, setDialog] = createSignal(false);
  const [filter, setFilter] = createSignal("");
  onMount(() => {
    props.setWindowTitle("Design");
    props.setTabTitle("Design");
  });
  return (
    <div class="flex flex-col gap-6 p-6" data-testid="design">
      <section class="flex flex-col gap-2">
        <h2 class="text-sm font-semibold text-strong">Buttons</h2>
        <div class="flex flex-wrap gap-2">
          <Button class={button} tooltip="Logs" shortcut={["L"]} onClick={() => press("Logs")}>
            Logs
          </Button>
          <Button class={button} tooltip="Search" shortcut={["Meta", "K"]} onClick={() => press("Search")}>
            Search
          </Button>
          <Button class={button} tooltip="Open a dialog" shortcut={["Shift", "D"]} onClick={() => setDialog(true)}>
            Dialog
          </Button>
          <Button class={button} disabled onClick={() => press("Disabled")}>
            Disabled
          </Button>
        </div>
        <input
          class="w-64 rounded bg-base-200 px-2 py-1 text-sm"
          placeholder="Filter"
          aria-label="Filter"
          value={filter()}
          onInput={(e) => setFilter(e.currentTarget.value)}
        />
        <p class="text-xs" data-testid="design-pressed">
          Pressed: {pressed().join(", ") || "nothing yet"}
        </p>
        <p class="font-mono text-xs">JetBrains Mono: kubectl get pods -A</p>
      </section>
      <section class="flex flex-col gap-2">
        <h2 class="text-sm font-semibold text-strong">Links</h2>
        <div class="flex gap-4 text-sm">
          <TabLink path="/v1/Pod">Pods</TabLink>
          <TabLink path="/cluster">Cluster overview</TabLink>
        </div>
      </section>
      <section class="flex flex-col gap-2">
        <h2 class="text-sm font-semibold text-strong">Editors</h2>
        <Suspense>
          <div class="h-32 rounded border border-line">
            <CodeEditor value={SAMPLE_YAML} lineNumbers testId="design-code-editor" />
          </div>
          <DiffView original={SAMPLE_YAML} modified={SAMPLE_YAML.replace("replicas: 3", "replicas: 5")} class="h-32 w-full" testId="design-diff" />
        </Suspense>
      </section>
      <Swatches title="Colours" colours={SWATCHES} />
      <Swatches title="Status" colours={STATUS} />
      <Show when={dialog()}>
        <Modal
          title="Sample Dialog"
          subtitle="Design"
          onClose={() => setDialog(false)}
          note="Esc closes"
          actions={
            <Button class={button} shortcut={["Meta", "Enter"]} onClick={() => (press("OK"), setDialog(false))}>
              OK
            </Button>
          }
        >
          <p class="text-sm">A dialog on its own shortcut layer.</p>
        </Modal>
      </Show>
    </div>
  );
}
