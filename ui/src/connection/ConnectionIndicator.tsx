import tippy, { type Instance } from "tippy.js";
import { createMemo, For, Match, onCleanup, Show, Switch } from "solid-js";
import { AUTHENTICATION_FAILED } from "../command/errors";
import { WarningIcon } from "../components/icons";
import { openSignIn } from "../signin/SignInDialogs";
import { failedContexts, failureOffers, failureReason, failureTitle, useReconnect } from "./ConnectionFailure";
import type { ContextStatus } from "../watch/types";

type Connection = "connecting" | "error" | "connected";

// Connecting until every context answered; then a warning when one failed.
export function connectionOf(contexts: string[], perContext: Record<string, ContextStatus | undefined>): Connection {
  const answered = contexts.map((c) => perContext[c]).filter((s): s is ContextStatus => s !== undefined);
  if (answered.length < contexts.length) return "connecting";
  return answered.some((s) => s.error) ? "error" : "connected";
}

// Whether rows of a failed context are on screen: the cached data the details speak of.
export function showsCachedRows(rows: readonly { context: string }[], perContext: Record<string, ContextStatus | undefined>): boolean {
  const failed = failedContexts(perContext);
  return Object.keys(failed).length > 0 && rows.some((r) => Object.hasOwn(failed, r.context));
}

function contextConnection(status: ContextStatus | undefined): Connection {
  if (!status) return "connecting";
  return status.error ? "error" : "connected";
}

function StateIcon(props: { state: Connection }) {
  return (
    <Switch>
      <Match when={props.state === "connecting"}>
        <span class="inline-block h-3 w-3 shrink-0 animate-spin rounded-full border-2 border-soft/30 border-t-accent" data-state="connecting" />
      </Match>
      <Match when={props.state === "error"}>
        <span class="flex text-warn" data-state="error">
          <WarningIcon class="h-3.5 w-3.5" />
        </span>
      </Match>
      <Match when={props.state === "connected"}>
        <span class="inline-block h-2.5 w-2.5 shrink-0 rounded-full bg-green-500" data-state="connected" />
      </Match>
    </Switch>
  );
}

interface IndicatorProps {
  contexts: string[];
  perContext: Record<string, ContextStatus | undefined>;
  // Whether rows (or the object) of a failed context are still on screen.
  showing: boolean;
  restart: () => void;
}

// The per-context lines of the indicator's tooltip.
export function ConnectionDetails(props: Omit<IndicatorProps, "restart"> & { reconnect: () => void }) {
  const failed = createMemo(() => failedContexts(props.perContext));
  const offers = failureOffers(failed);
  const connected = () => props.contexts.filter((c) => props.perContext[c]?.connected && !props.perContext[c]?.error).length;
  const anyFailed = () => Object.keys(failed()).length > 0;
  return (
    <div class="flex max-w-[480px] flex-col gap-2 p-1 text-xs" data-testid="connection-details">
      <Show when={props.contexts.length > 1}>
        <div class="font-medium">{`${connected()} of ${props.contexts.length} contexts connected`}</div>
      </Show>
      <For each={props.contexts}>
        {(context) => {
          const status = () => props.perContext[context];
          return (
            <div class="flex gap-2" data-context={context}>
              <span class="mt-0.5 flex w-3.5 justify-center">
                <StateIcon state={contextConnection(status())} />
              </span>
              <div class="flex min-w-0 flex-col gap-0.5">
                <div>
                  <span class="font-medium">{context}</span>
                  <Show when={!status()?.error}>
                    <span class="ml-2 opacity-70">{status() ? "Connected" : "Connecting..."}</span>
                  </Show>
                </div>
                <Show when={status()?.error && status()}>
                  {(s) => (
                    <>
                      <div class="font-medium text-warn">{failureTitle(s(), offers.signInOf(context), "Connection error")}</div>
                      <Show when={failureReason(s(), offers.signInOf(context))}>{(reason) => <div>{reason()}</div>}</Show>
                      <div class="line-clamp-3 break-words whitespace-pre-wrap opacity-70" title={s().message} data-testid="detail-message">
                        {s().message}
                      </div>
                      <Show when={s().code === AUTHENTICATION_FAILED && offers.signInOf(context)}>
                        {(offer) => (
                          <button class="self-start text-accent hover:underline" onClick={() => openSignIn({ context, offer: offer() })}>
                            Sign in...
                          </button>
                        )}
                      </Show>
                    </>
                  )}
                </Show>
              </div>
            </div>
          );
        }}
      </For>
      <Show when={anyFailed()}>
        <div class="flex items-center gap-2 border-t border-line pt-2">
          <Show when={props.showing}>
            <span>You're looking at cached data.</span>
          </Show>
          <button class="text-accent hover:underline" onClick={() => props.reconnect()}>
            Reconnect...
          </button>
        </div>
      </Show>
    </div>
  );
}

// A small button telling whether every context answers; a click reconnects.
export function ConnectionIndicator(props: IndicatorProps) {
  const reconnect = useReconnect(() => props.restart());
  const state = () => connectionOf(props.contexts, props.perContext);
  const details = (<ConnectionDetails {...props} reconnect={() => void reconnect()} />) as HTMLElement;
  let tip: Instance | undefined;
  onCleanup(() => tip?.destroy());
  return (
    <button
      class="flex h-6 w-6 items-center justify-center rounded hover:bg-soft/10"
      aria-label="Connection status"
      data-testid="connection-indicator"
      data-state={state()}
      ref={(el) => {
        tip = tippy(el, { content: details, interactive: true, maxWidth: 480, placement: "bottom-start", appendTo: () => document.body, delay: [200, 0] });
      }}
      onClick={() => void reconnect()}
    >
      <StateIcon state={state()} />
    </button>
  );
}
