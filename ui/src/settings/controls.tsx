import { For, Show, type JSX } from "solid-js";

// The building blocks every tab of the settings dialog is made of.

export function TabHeading(props: { title: string; children?: JSX.Element }) {
  return (
    <header class="mb-4">
      <h3 class="text-base font-semibold text-strong">{props.title}</h3>
      <Show when={props.children}>
        <p class="mt-1 text-sm text-muted">{props.children}</p>
      </Show>
    </header>
  );
}

// A titled group of settings on a card.
export function Section(props: { title: string; children: JSX.Element }) {
  return (
    <section class="mb-5">
      <h4 class="mb-2 text-xs font-semibold tracking-wide text-muted uppercase">{props.title}</h4>
      <div class="divide-y divide-line rounded-md border border-line bg-base-100">{props.children}</div>
    </section>
  );
}

// One setting: its name and a short explanation on the left, the control on the right.
export function Row(props: { label: string; for?: string; description?: JSX.Element; children: JSX.Element }) {
  return (
    <div class="flex items-center justify-between gap-4 px-3 py-2.5">
      <div class="min-w-0">
        <label class="text-sm text-strong" for={props.for}>
          {props.label}
        </label>
        <Show when={props.description}>
          <div class="text-xs text-muted">{props.description}</div>
        </Show>
      </div>
      <div class="shrink-0">{props.children}</div>
    </div>
  );
}

// A block of text inside a section.
export function Note(props: { children: JSX.Element }) {
  return <div class="px-3 py-2.5 text-sm">{props.children}</div>;
}

export interface Option<T extends string> {
  value: T;
  label: string;
}

export function Select<T extends string>(props: {
  id?: string;
  label?: string;
  value: T;
  options: readonly Option<T>[];
  onChange: (value: T) => void;
}) {
  return (
    <select
      id={props.id}
      aria-label={props.label}
      class="min-w-40 rounded border border-line bg-base-200 px-2 py-1 text-sm text-strong focus:border-accent focus:outline-none"
      value={props.value}
      onChange={(e) => props.onChange(e.currentTarget.value as T)}
    >
      <For each={props.options}>{(o) => <option value={o.value} selected={o.value === props.value}>{o.label}</option>}</For>
    </select>
  );
}

export const inputClass =
  "w-64 rounded border border-line bg-base-200 px-2 py-1 text-sm text-strong placeholder:text-muted focus:border-accent focus:outline-none";

// One of a few exclusive choices, drawn as a row with a radio mark.
export function Choice(props: {
  name: string;
  label: string;
  checked: boolean;
  onSelect: () => void;
  children?: JSX.Element;
  details?: JSX.Element;
}) {
  return (
    <div class="px-3 py-2.5">
      <label class="flex cursor-pointer items-start gap-3">
        <input
          type="radio"
          class="mt-1 accent-(--color-accent)"
          name={props.name}
          checked={props.checked}
          onChange={() => props.onSelect()}
        />
        <span class="min-w-0">
          <span class={`block text-sm ${props.checked ? "font-medium text-strong" : "text-soft"}`}>{props.label}</span>
          <span class="block text-xs text-muted">{props.children}</span>
        </span>
      </label>
      <Show when={props.checked && props.details}>
        <div class="mt-2 ml-7">{props.details}</div>
      </Show>
    </div>
  );
}

// A link-styled button that acts inside the application.
export function InlineAction(props: { onClick: () => void; children: JSX.Element }) {
  return (
    <button type="button" class="text-accent underline" onClick={() => props.onClick()}>
      {props.children}
    </button>
  );
}
