import tippy, { type Instance } from "tippy.js";
import { onCleanup, type JSX } from "solid-js";

// Text with a tooltip, made on the first hover. The tooltip's text is also
// the element's data-tip, so that it can be read without hovering.
export function Tip(props: { tip: string; class?: string; children: JSX.Element }) {
  let tip: Instance | undefined;
  onCleanup(() => tip?.destroy());
  return (
    <span
      class={props.class}
      data-tip={props.tip}
      onMouseEnter={(e) => {
        tip ??= tippy(e.currentTarget, { content: props.tip, placement: "top", delay: [300, 0], showOnCreate: true });
        tip.setContent(props.tip);
      }}
    >
      {props.children}
    </span>
  );
}
