import tippy, { type Instance } from "tippy.js";
import { onCleanup, type JSX } from "solid-js";
import { render } from "solid-js/web";

// A tooltip made on the first hover of its element, its content rendered
// while it shows; for cells of long tables, most of which are never hovered.
export function hoverTooltip(content: () => JSX.Element) {
  let tip: Instance | undefined;
  let dispose: (() => void) | undefined;
  onCleanup(() => {
    dispose?.();
    tip?.destroy();
  });
  return (e: MouseEvent) => {
    if (tip) return;
    const box = document.createElement("div");
    tip = tippy(e.currentTarget as HTMLElement, {
      content: box,
      placement: "top",
      delay: [300, 0],
      showOnCreate: true,
      appendTo: () => document.body,
      onShow: () => {
        dispose ??= render(content, box);
      },
      onHidden: () => {
        dispose?.();
        dispose = undefined;
      },
    });
  };
}
