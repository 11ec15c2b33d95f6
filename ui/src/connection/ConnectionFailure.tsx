import { createMemo, createSignal, For, Show } from "solid-js";
import { AUTHENTICATION_FAILED, errorText, errorTitle, type CommandError } from "../command/errors";
import { logError } from "../command/logging";
import { ContextIcon } from "../contexts/ContextIcon";
import { useContexts } from "../contexts/ContextsProvider";
import { signInOffersFor, type Offer } from "../signin/offers";
import { SignInButton } from "../signin/SignInDialogs";
import type { ContextStatus } from "../watch/types";

// A context's failure as the indicator and the failure page word it. The
// offer is undefined while its lookup runs, null when there is none.
export function failureTitle(status: ContextStatus, offer: Offer | undefined, connectionError: string): string {
  if (status.code === AUTHENTICATION_FAILED) return offer === null ? "Authentication failed" : "Sign-in needed";
  if (status.code === 0) return connectionError;
  return errorTitle(status.code);
}

export function failureReason(status: ContextStatus, offer: Offer | undefined): string | undefined {
  if (status.code !== AUTHENTICATION_FAILED || offer === undefined) return undefined;
  return offer === null ? "The cluster's credential plugin couldn't get a token." : offer.reason;
}

// The failed contexts of a status map, in the order given.
export function failedContexts(perContext: Record<string, ContextStatus | undefined>): Record<string, ContextStatus> {
  const out: Record<string, ContextStatus> = {};
  for (const [context, status] of Object.entries(perContext)) if (status?.error) out[context] = status;
  return out;
}

// The sign-in offers of the failed contexts (looked up for code 9002 only).
export function failureOffers(failed: () => Record<string, ContextStatus>) {
  return signInOffersFor(() => {
    const errors: Record<string, CommandError> = {};
    for (const [context, s] of Object.entries(failed())) errors[context] = { code: s.code, message: s.message, log: false };
    return errors;
  });
}

// Reload the contexts (which also resets the native state), then start the watchers again.
export function useReconnect(restart: () => void): () => Promise<void> {
  const { refetchAllContexts } = useContexts();
  return async () => {
    try {
      await refetchAllContexts();
    } catch (e) {
      logError(`Failed to reload the contexts: ${errorText(e)}`);
    }
    restart();
  };
}

function FailureEntry(props: { context: string; status: ContextStatus; offer: Offer | undefined }) {
  const [output, setOutput] = createSignal(false);
  const auth = () => props.status.code === AUTHENTICATION_FAILED;
  return (
    <li class="flex gap-3 rounded-md border border-line p-3" data-testid="failure-entry" data-context={props.context}>
      <ContextIcon name={props.context} size={28} />
      <div class="flex min-w-0 flex-1 flex-col gap-1">
        <div class="font-medium text-strong" data-testid="failure-title">{failureTitle(props.status, props.offer, "Connection Error")}</div>
        <div class="text-xs text-muted">{props.context}</div>
        <Show when={auth()} fallback={<p class="break-words whitespace-pre-wrap" data-testid="failure-message">{props.status.message}</p>}>
          <Show when={failureReason(props.status, props.offer)}>{(reason) => <p data-testid="failure-reason">{reason()}</p>}</Show>
          <button class="self-start text-xs text-accent hover:underline" onClick={() => setOutput((o) => !o)}>
            {output() ? "Hide output" : "Show output"}
          </button>
          <Show when={output()}>
            <pre class="max-h-64 overflow-auto rounded bg-black/20 p-2 font-mono text-xs whitespace-pre-wrap select-text" data-testid="failure-output">
              {props.status.message}
            </pre>
          </Show>
        </Show>
      </div>
    </li>
  );
}

// What a list or page shows instead of its content when it has nothing to
// show and some context failed.
export function ConnectionFailure(props: { perContext: Record<string, ContextStatus | undefined>; restart: () => void }) {
  const failed = createMemo(() => failedContexts(props.perContext));
  const offers = failureOffers(failed);
  const reconnect = useReconnect(() => props.restart());
  const [busy, setBusy] = createSignal(false);
  return (
    <div class="flex h-full justify-center overflow-auto p-8" data-testid="connection-failure">
      <div class="flex w-full max-w-xl flex-col gap-4">
        <div>
          <h2 class="text-lg font-semibold text-strong">Connection Failure</h2>
          <p class="text-sm text-muted">Unable to connect due to errors below.</p>
        </div>
        <ul class="flex flex-col gap-2 text-sm">
          <For each={Object.keys(failed())}>
            {(context) => <FailureEntry context={context} status={failed()[context]} offer={offers.signInOf(context)} />}
          </For>
        </ul>
        <div class="flex flex-wrap gap-2">
          <For each={offers.buttons()}>{(entry) => <SignInButton entry={entry} />}</For>
          <button
            class="rounded-md border border-line px-3 py-1 text-sm hover:bg-soft/10 disabled:opacity-50"
            disabled={busy()}
            onClick={() => {
              setBusy(true);
              void reconnect().finally(() => setBusy(false));
            }}
          >
            Try Reconnect
          </button>
        </div>
      </div>
    </div>
  );
}
