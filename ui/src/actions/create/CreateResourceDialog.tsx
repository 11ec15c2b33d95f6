import { createMemo, createSignal, For, onCleanup, onMount, Show, Suspense, useContext } from "solid-js";
import { notify } from "../../command/notify";
import { Modal } from "../../components/Modal";
import { useContexts } from "../../contexts/ContextsProvider";
import { CustomResourcesContext } from "../../customresources/useCustomResources";
import { isNamespacedKind } from "../../detail/namespacedKinds";
import { CodeEditor } from "../../editor";
import { windowTabStore } from "../../tabs/tabsContext";
import { createResource } from "../../command";
import { setCreateResourceHandler } from "../../frame/seams";
import { kindOfTabPath } from "../../routes/tabPath";
import { PrimaryButton } from "../DialogParts";
import { applyDocuments } from "./apply";
import { remainingText, splitDocuments } from "./documents";
import { templateFor } from "./templates";

const YAML_FILE = /\.ya?ml$/i;

// The starting text: the example of the kind the tab shows, else a Deployment's.
function initialTemplate(customNamespaced: readonly string[]): string {
  const ref = kindOfTabPath(windowTabStore().current().path) ?? { apiVersion: "apps/v1", kind: "Deployment" };
  return templateFor(ref.apiVersion, ref.kind, isNamespacedKind(ref.kind, customNamespaced));
}

// Dropping a file anywhere on the editor replaces the text with the file's.
function useFileDrop(el: () => HTMLElement, setText: (t: string) => void) {
  const [over, setOver] = createSignal(false);
  let depth = 0;
  const hasFiles = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes("Files");
  const enter = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.stopPropagation();
    depth++;
    setOver(true);
  };
  const overHandler = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const leave = () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) setOver(false);
  };
  const drop = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.stopPropagation();
    depth = 0;
    setOver(false);
    const file = e.dataTransfer?.files[0];
    if (!file) return;
    if (!YAML_FILE.test(file.name)) return notify.error("Invalid File", "Only .yaml and .yml files are supported.");
    file.text().then(setText, () => notify.error("File Read Error", "Failed to read the dropped file."));
  };
  onMount(() => {
    const target = el();
    const listeners: [string, (e: DragEvent) => void][] = [["dragenter", enter], ["dragover", overHandler], ["dragleave", leave], ["drop", drop]];
    for (const [name, fn] of listeners) target.addEventListener(name, fn as EventListener, true);
    onCleanup(() => {
      for (const [name, fn] of listeners) target.removeEventListener(name, fn as EventListener, true);
    });
  });
  return over;
}

function CreateDialog(props: { close: () => void }) {
  const contexts = useContexts();
  const custom = useContext(CustomResourcesContext);
  const customNamespaced = createMemo(() =>
    Object.values(custom?.customApiGroups() ?? {})
      .flat()
      .filter((k) => k.scope === "Namespaced")
      .map((k) => k.kind),
  );
  const [text, setText] = createSignal(initialTemplate(customNamespaced()));
  const [context, setContext] = createSignal(contexts.selectedContextNames()[0] ?? "");
  let body!: HTMLDivElement;
  const dragging = useFileDrop(() => body, setText);

  const apply = async () => {
    const target = context();
    const left = await applyDocuments(splitDocuments(text()), {
      create: (doc) =>
        createResource({ context: target, apiVersion: doc.apiVersion, kind: doc.kind, namespace: doc.namespace, content: doc.content ?? "" }),
      notify,
      unhandled: (e) =>
        queueMicrotask(() => {
          throw e;
        }),
    });
    if (left.length === 0) props.close();
    else setText(remainingText(left));
  };

  return (
    <Modal
      title="Create Resource"
      size="xl"
      onClose={props.close}
      closeOnBackdrop={false}
      note="Tip! You can drop a YAML file or edit the content directly."
      actions={
        <>
          <select
            class="rounded border border-line bg-base-100 px-2 py-1 text-sm"
            aria-label="Context"
            value={context()}
            onChange={(e) => setContext(e.currentTarget.value)}
          >
            <For each={contexts.selectedContextNames()}>{(name) => <option value={name}>{name}</option>}</For>
          </select>
          <PrimaryButton onClick={apply}>Apply</PrimaryButton>
        </>
      }
    >
      <div ref={body} class="relative h-[60vh] rounded border border-line" data-testid="create-editor">
        <Suspense>
          <CodeEditor value={text()} lineNumbers onChange={setText} testId="create-yaml" />
        </Suspense>
        <Show when={dragging()}>
          <div class="pointer-events-none absolute inset-0 z-10 flex items-center justify-center rounded border-2 border-dashed border-accent bg-base-100/80 text-base text-strong" data-testid="drop-overlay">
            Drop YAML file here
          </div>
        </Show>
      </div>
    </Modal>
  );
}

// Registers the dialog behind the "Create Resource" button and its key.
export function CreateResourceHost() {
  const [open, setOpen] = createSignal(false);
  setCreateResourceHandler(() => setOpen(true));
  onCleanup(() => setCreateResourceHandler(undefined));
  return <Show when={open()}><CreateDialog close={() => setOpen(false)} /></Show>;
}
