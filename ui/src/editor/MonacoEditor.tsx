import { createEffect, on, onCleanup, onMount } from "solid-js";
import { readClipboardText } from "../ipc/clipboard";
import { EDITOR_POPUPS, isPasteKey, passesToWindow } from "./keys";
import { monaco } from "./monaco";
import { observeSize, SHARED_OPTIONS, useEditorLook } from "./editorOptions";

export interface CodeEditorProps {
  value: string;
  language?: string;
  readOnly?: boolean;
  lineNumbers?: boolean;
  folding?: boolean;
  // False: the page scrolls over the editor and the editor scrolls only sideways.
  scrollable?: boolean;
  readOnlyMessage?: string;
  onChange?: (text: string) => void;
  class?: string;
  style?: Record<string, string>;
  testId?: string;
}

// Hands the window the keys that are the window's, by sending the same key
// press again from outside the editor.
function forwardWindowKeys(root: HTMLElement) {
  root.addEventListener(
    "keydown",
    (e) => {
      if (!passesToWindow(e, root.querySelector(EDITOR_POPUPS) !== null)) return;
      e.stopPropagation();
      e.preventDefault();
      document.dispatchEvent(new KeyboardEvent("keydown", { key: e.key, code: e.code, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, shiftKey: e.shiftKey, bubbles: true, cancelable: true }));
    },
    true,
  );
}

// Pastes the clipboard's text through the shell into every selection.
function pasteFromShell(root: HTMLElement, editor: monaco.editor.IStandaloneCodeEditor) {
  root.addEventListener(
    "keydown",
    (e) => {
      if (!isPasteKey(e) || editor.getOption(monaco.editor.EditorOption.readOnly)) return;
      e.stopPropagation();
      e.preventDefault();
      void readClipboardText().then(
        (text) => {
          const selections = editor.getSelections() ?? [];
          editor.executeEdits("paste", selections.map((range: monaco.Selection) => ({ range, text, forceMoveMarkers: true })));
          editor.pushUndoStop();
        },
        () => {},
      );
    },
    true,
  );
}

export default function MonacoEditor(props: CodeEditorProps) {
  let host!: HTMLDivElement;
  const look = useEditorLook();
  let editor: monaco.editor.IStandaloneCodeEditor | undefined;
  let settingValue = false;

  onMount(() => {
    const scrollable = props.scrollable !== false;
    editor = monaco.editor.create(host, {
      ...SHARED_OPTIONS,
      value: props.value,
      language: props.language ?? "yaml",
      readOnly: props.readOnly ?? false,
      readOnlyMessage: props.readOnlyMessage ? { value: props.readOnlyMessage } : undefined,
      lineNumbers: props.lineNumbers ? "on" : "off",
      folding: props.folding !== false,
      fontSize: look.fontSize(),
      theme: look.theme(),
      scrollbar: scrollable ? {} : { vertical: "hidden", alwaysConsumeMouseWheel: false, handleMouseWheel: true },
    });
    forwardWindowKeys(host);
    pasteFromShell(host, editor);
    const e = editor;
    e.onDidChangeModelContent(() => {
      if (!settingValue) props.onChange?.(e.getValue());
    });
    onCleanup(observeSize(host, () => e.layout()));
    onCleanup(() => e.dispose());
  });

  // A new text from outside keeps the reader where they were.
  createEffect(
    on(
      () => props.value,
      (value) => {
        if (!editor || editor.getValue() === value) return;
        const top = editor.getScrollTop();
        const left = editor.getScrollLeft();
        settingValue = true;
        editor.setValue(value);
        settingValue = false;
        editor.setScrollPosition({ scrollTop: top, scrollLeft: left });
      },
      { defer: true },
    ),
  );
  createEffect(
    on(
      () => props.readOnly ?? false,
      (readOnly) => {
        if (!editor) return;
        editor.updateOptions({ readOnly });
        if (readOnly) (document.activeElement as HTMLElement | null)?.blur?.();
        else editor.focus();
      },
      { defer: true },
    ),
  );
  createEffect(() => monaco.editor.setTheme(look.theme()));
  createEffect(() => editor?.updateOptions({ fontSize: look.fontSize() }));
  createEffect(() => {
    const model = editor?.getModel();
    if (model) monaco.editor.setModelLanguage(model, props.language ?? "yaml");
  });

  return <div ref={host} class={props.class ?? "h-full w-full"} style={props.style} data-testid={props.testId ?? "code-editor"} data-editor="code" />;
}
