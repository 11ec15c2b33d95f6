import type { JSX } from "solid-js";
import { useTabs } from "../tabs/tabsContext";
import { followLink } from "../tabs/tabs";

// The namespaces of the window's URL, for a link opened in a new window.
function windowNamespaces(): string[] {
  const raw = new URLSearchParams(location.search).get("namespaces");
  return raw ? raw.split(",").filter((n) => n !== "") : [];
}

// An in-app link to a tab path: a plain click navigates the tab, the command
// key opens a background tab (with Shift a selected one), Shift alone a new
// window, the middle button a background tab.
export function TabLink(props: { path: string; class?: string; children: JSX.Element }) {
  const tabs = useTabs();
  const follow = (e: MouseEvent) => {
    e.preventDefault();
    followLink(tabs, props.path, e, windowNamespaces());
  };
  return (
    <a
      class={props.class ?? "text-accent hover:underline"}
      href={props.path}
      onClick={follow}
      onAuxClick={(e) => {
        if (e.button === 1) follow(e);
      }}
    >
      {props.children}
    </a>
  );
}
