import { onCleanup, Show, type JSX } from "solid-js";
import { focusMainContentIfLost } from "../frame/mainContent";
import { registerShortcut, ShortcutLayer } from "../frame/shortcutsContext";

const WIDTHS = { default: "w-[30rem]", large: "w-[50rem]", xl: "w-[60rem]", "2xl": "w-[80rem]" } as const;

interface ModalProps {
  title: string;
  subtitle?: string;
  size?: keyof typeof WIDTHS;
  // Absent: the dialog cannot be closed by the user.
  onClose?: () => void;
  closeOnBackdrop?: boolean;
  note?: JSX.Element;
  actions?: JSX.Element;
  children?: JSX.Element;
}

function CloseButton(props: { onClose: () => void }) {
  registerShortcut(["Esc"], () => props.onClose());
  return (
    <button class="absolute top-3 right-3" title="Close (Esc)" aria-label="Close" onClick={() => props.onClose()}>
      ×
    </button>
  );
}

// A dialog over the whole window, on a shortcut layer of its own.
export function Modal(props: ModalProps) {
  // What had the focus in the dialog goes with it: the page's content takes it.
  onCleanup(() => queueMicrotask(() => focusMainContentIfLost()));
  return (
    <ShortcutLayer>
      <div
        class="fixed inset-0 z-40 flex items-center justify-center bg-black/50"
        role="dialog"
        aria-modal="true"
        onClick={(e) => {
          if (e.target === e.currentTarget && props.closeOnBackdrop !== false) props.onClose?.();
        }}
      >
        <div class="absolute top-0 right-0 left-0 h-7" data-drag-region />
        <div class={`relative max-w-full rounded-lg bg-base-200 p-5 shadow-xl ${WIDTHS[props.size ?? "default"]}`}>
          <Show when={props.subtitle}>
            <div class="text-xs opacity-70">{props.subtitle}</div>
          </Show>
          <h2 class="mb-3 text-lg font-semibold text-strong [overflow-wrap:anywhere]">{props.title}</h2>
          <Show when={props.onClose}>{(close) => <CloseButton onClose={close()} />}</Show>
          <div>{props.children}</div>
          <div class="mt-4 flex items-center justify-between gap-3">
            <div class="text-xs opacity-70">{props.note}</div>
            <div class="flex gap-2">{props.actions}</div>
          </div>
        </div>
      </div>
    </ShortcutLayer>
  );
}
