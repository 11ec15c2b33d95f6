import { createSignal, onCleanup, Show, type JSX } from "solid-js";

// A button that opens a panel below it; a click outside or Escape closes it.
export function Dropdown(props: { label: JSX.Element; title: string; children: (close: () => void) => JSX.Element; class?: string }) {
  const [open, setOpen] = createSignal(false);
  let root: HTMLDivElement | undefined;
  const outside = (e: MouseEvent) => {
    if (root && !root.contains(e.target as Node)) setOpen(false);
  };
  document.addEventListener("mousedown", outside);
  onCleanup(() => document.removeEventListener("mousedown", outside));
  return (
    <div class="relative" ref={root} onKeyDown={(e) => e.key === "Escape" && setOpen(false)}>
      <button class={props.class ?? "log-tool"} title={props.title} aria-label={props.title} onClick={() => setOpen(!open())}>
        {props.label}
      </button>
      <Show when={open()}>
        <div class="log-menu" role="menu">
          {props.children(() => setOpen(false))}
        </div>
      </Show>
    </div>
  );
}

export function MenuItem(props: { onClick: () => void; children: JSX.Element; checked?: boolean; class?: string }) {
  return (
    <button role="menuitem" class={`log-menu-item ${props.class ?? ""}`} onClick={() => props.onClick()}>
      <span class="log-check">{props.checked ? "✓" : ""}</span>
      {props.children}
    </button>
  );
}

export function MenuHeading(props: { children: JSX.Element; onClick?: () => void }) {
  return (
    <div class="log-menu-heading" onClick={() => props.onClick?.()} role={props.onClick ? "button" : undefined}>
      {props.children}
    </div>
  );
}
