import { createEffect, onCleanup, onMount } from "solid-js";
import { monaco } from "./monaco";
import { observeSize, SHARED_OPTIONS, useEditorLook } from "./editorOptions";

export interface DiffViewProps {
  original: string;
  modified: string;
  language?: string;
  // Unchanged lines folded away, with no lines of context around the changes.
  onlyDifferences?: boolean;
  class?: string;
  testId?: string;
}

const hiddenRegions = (enabled: boolean) => ({ enabled, contextLineCount: 0, minimumLineCount: 1, revealLineCount: 20 });

// Two texts side by side, read-only, with their differences marked.
export default function MonacoDiffView(props: DiffViewProps) {
  let host!: HTMLDivElement;
  const look = useEditorLook();
  let diff: monaco.editor.IStandaloneDiffEditor | undefined;
  let original: monaco.editor.ITextModel | undefined;
  let modified: monaco.editor.ITextModel | undefined;

  onMount(() => {
    const language = props.language ?? "yaml";
    original = monaco.editor.createModel(props.original, language);
    modified = monaco.editor.createModel(props.modified, language);
    diff = monaco.editor.createDiffEditor(host, {
      ...SHARED_OPTIONS,
      readOnly: true,
      originalEditable: false,
      renderSideBySide: true,
      useInlineViewWhenSpaceIsLimited: false,
      lineNumbers: "on",
      fontSize: look.fontSize(),
      theme: look.theme(),
      hideUnchangedRegions: hiddenRegions(props.onlyDifferences ?? false),
    });
    // The view of the two models is ours to end: the editor's own outlives
    // it, and a diff still being worked out when the models are gone would
    // fail instead of being dropped.
    const view = diff.createViewModel({ original, modified });
    diff.setModel(view);
    const d = diff;
    // The number of changed regions once the diff is computed, for whoever reads the page.
    d.onDidUpdateDiff(() => (host.dataset.changes = String(d.getLineChanges()?.length ?? 0)));
    onCleanup(observeSize(host, () => d.layout()));
    onCleanup(() => {
      d.dispose();
      view.dispose();
      original?.dispose();
      modified?.dispose();
    });
  });

  createEffect(() => {
    const text = props.original;
    if (original && original.getValue() !== text) original.setValue(text);
  });
  createEffect(() => {
    const text = props.modified;
    if (modified && modified.getValue() !== text) modified.setValue(text);
  });
  createEffect(() => monaco.editor.setTheme(look.theme()));
  createEffect(() => diff?.updateOptions({ fontSize: look.fontSize() }));
  createEffect(() => diff?.updateOptions({ hideUnchangedRegions: hiddenRegions(props.onlyDifferences ?? false) }));

  return <div ref={host} class={props.class ?? "h-96 w-full"} data-testid={props.testId ?? "diff-view"} data-editor="diff" />;
}
