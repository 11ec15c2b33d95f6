import { createSignal, For, Match, Show, Switch } from "solid-js";
import { Dynamic } from "solid-js/web";
import { ExternalLink } from "./ExternalLink";
import { CheckIcon, CopyIcon, CrossIcon, WarningIcon } from "./icons";
import { notify as windowNotify, type Notification, type Notifier } from "../command/notify";

const ICONS = { success: CheckIcon, error: CrossIcon, warning: WarningIcon } as const;
const COLOURS = { success: "text-green-500", error: "text-red-500", warning: "text-amber-500" } as const;

function Card(props: { n: Notification; notifier: Notifier }) {
  const [copied, setCopied] = createSignal(false);
  const copy = () => {
    void navigator.clipboard?.writeText(props.n.description ?? "").then(() => {
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    });
  };
  const close = () => props.notifier.dismiss(props.n.key);
  return (
    <Switch>
      <Match when={props.n.kind === "custom"}>
        <div class="relative">
          {props.n.content?.()}
          <Show when={props.n.dismissible}>
            <button class="absolute top-1 right-1" aria-label="Close" onClick={close}>×</button>
          </Show>
        </div>
      </Match>
      <Match when={props.n.kind !== "custom"}>
        <div class="relative flex w-80 gap-3 rounded-lg border border-soft/20 bg-base-200 p-3 text-sm text-soft shadow-lg" role="status" data-kind={props.n.kind}>
          <Dynamic component={ICONS[props.n.kind as keyof typeof ICONS]} class={`mt-0.5 ${COLOURS[props.n.kind as keyof typeof COLOURS]}`} />
          <div class="min-w-0 flex-1">
            <div class="font-medium text-strong" data-testid="notification-title">{props.n.title}</div>
            <Show when={props.n.description}>
              <div class="max-h-48 overflow-auto break-words whitespace-pre-wrap" data-testid="notification-description">{props.n.description}</div>
            </Show>
            <Show when={props.n.link}>
              {(link) => <ExternalLink href={link().href}>{link().label}</ExternalLink>}
            </Show>
          </div>
          <div class="flex items-start gap-1">
            <Show when={props.n.description}>
              <button aria-label="Copy" title="Copy" onClick={copy}>
                <Show when={copied()} fallback={<CopyIcon />}>
                  <CheckIcon class="text-green-500" />
                </Show>
              </button>
            </Show>
            <Show when={props.n.dismissible}>
              <button aria-label="Close" title="Close" onClick={close}>
                <CrossIcon />
              </button>
            </Show>
          </div>
        </div>
      </Match>
    </Switch>
  );
}

// The stack of notifications in the bottom-right corner, newest nearest the corner.
export function Notifications(props: { notifier?: Notifier }) {
  const notifier = () => props.notifier ?? windowNotify;
  return (
    <div
      class="fixed right-4 bottom-4 z-50 flex flex-col gap-2"
      onMouseEnter={() => notifier().pause()}
      onMouseLeave={() => notifier().resume()}
    >
      <For each={notifier().items()}>
        {(n) => (
          <div class={n.leaving ? "opacity-0 transition-opacity duration-100" : ""}>
            <Card n={n} notifier={notifier()} />
          </div>
        )}
      </For>
    </div>
  );
}
