import type { JSX } from "solid-js";
import { openExternal } from "../ipc";

// A link to an address outside the application: the system's default handler
// opens it (the web view never navigates away). Hovering shows the address
// when the text says something else.
export function ExternalLink(props: { href: string; class?: string; children: JSX.Element }) {
  return (
    <a
      class={props.class ?? "text-accent underline"}
      href={props.href}
      title={props.children === props.href ? undefined : props.href}
      onClick={(e) => {
        e.preventDefault();
        void openExternal(props.href);
      }}
    >
      {props.children}
    </a>
  );
}
