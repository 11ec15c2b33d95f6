import type { JSX } from "solid-js";

// Small line icons drawn inline, so they never depend on which glyphs a font carries.
function Icon(props: { class?: string; children: JSX.Element }) {
  return (
    <svg
      class={`inline-block h-4 w-4 shrink-0 ${props.class ?? ""}`}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {props.children}
    </svg>
  );
}

export const CheckIcon = (props: { class?: string }) => (
  <Icon class={props.class}>
    <path d="M5 12l5 5L20 7" />
  </Icon>
);

export const CrossIcon = (props: { class?: string }) => (
  <Icon class={props.class}>
    <path d="M18 6L6 18M6 6l12 12" />
  </Icon>
);

export const WarningIcon = (props: { class?: string }) => (
  <Icon class={props.class}>
    <path d="M12 3L2 20h20L12 3z" />
    <path d="M12 10v4M12 17h.01" />
  </Icon>
);

export const CopyIcon = (props: { class?: string }) => (
  <Icon class={props.class}>
    <rect x="8" y="8" width="12" height="12" rx="2" />
    <path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2" />
  </Icon>
);
