import { createSignal, onMount, Show, type JSX } from "solid-js";
import { Portal } from "solid-js/web";

// Puts its children into the action bar of the explorer tab `tabId`.
export function ActionBar(props: { tabId: string; children: JSX.Element }) {
  const [slot, setSlot] = createSignal<HTMLElement | null>(null);
  onMount(() => setSlot(document.getElementById(`action-bar-${props.tabId}`)));
  return (
    <Show when={slot()}>
      {(el) => (
        <Portal mount={el()}>
          <div class="flex items-center gap-1" data-testid="action-bar">{props.children}</div>
        </Portal>
      )}
    </Show>
  );
}
