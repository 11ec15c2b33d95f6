import { createEffect, createSignal, For, Match, onCleanup, Show, Switch, type JSX } from "solid-js";
import { Channel } from "../command/channel";
import { errorText, isCommandError } from "../command/errors";
import { notify } from "../command/notify";
import { operationId } from "../command/random";
import { Modal } from "../components/Modal";
import { mountAtRoot } from "../components/rootDialogs";
import { ExternalLink } from "../components/ExternalLink";
import { cancelOperation, startSignIn, startSignInTerminal, type SignInOutput } from "../command";
import { linkify } from "./links";
import type { SignInEntry } from "./offers";

// The one sign-in dialog a window may show.
const [openEntry, setOpenEntry] = createSignal<SignInEntry>();

export function openSignIn(entry: SignInEntry): void {
  if (!openEntry()) setOpenEntry(entry);
}

function closeSignIn(): void {
  setOpenEntry(undefined);
}

function failureText(e: unknown): string {
  return isCommandError(e) ? e.message : errorText(e);
}

const actionButton = "rounded-md border border-soft/20 px-3 py-1 text-sm hover:bg-soft/10";
const primaryButton = "rounded-md bg-accent px-3 py-1 text-sm font-medium text-white disabled:opacity-50";

export function SignInButton(props: { entry: SignInEntry; class?: string; children?: JSX.Element }) {
  return (
    <button class={props.class ?? primaryButton} onClick={() => openSignIn(props.entry)}>
      {props.children ?? props.entry.offer.label}
    </button>
  );
}

function TerminalSignIn(props: { entry: SignInEntry; onClose: () => void }) {
  const [opening, setOpening] = createSignal(false);
  const open = async () => {
    setOpening(true);
    try {
      await startSignInTerminal({ context: props.entry.context });
      props.onClose();
    } catch (e) {
      notify.error("Failed to open a terminal", failureText(e));
    } finally {
      setOpening(false);
    }
  };
  return (
    <Modal
      title={props.entry.offer.label}
      subtitle={props.entry.context}
      onClose={props.onClose}
      actions={
        <>
          <button class={actionButton} onClick={() => props.onClose()}>Cancel</button>
          <button class={primaryButton} disabled={opening()} onClick={() => void open()}>Open Terminal</button>
        </>
      }
    >
      <div class="flex flex-col gap-2 text-sm" data-testid="sign-in-terminal">
        <p>{props.entry.offer.reason}</p>
        <p class="opacity-80">
          The terminal runs <code class="font-mono text-xs">{props.entry.offer.command}</code>. Follow the instructions there: open the page it shows and
          enter its code. Then come back and reconnect.
        </p>
      </div>
    </Modal>
  );
}

function OutputLine(props: { line: string }) {
  return (
    <div class="whitespace-pre-wrap break-all">
      <For each={linkify(props.line)}>
        {(piece) => ("link" in piece ? <ExternalLink href={piece.link}>{piece.link}</ExternalLink> : <>{piece.text}</>)}
      </For>
    </div>
  );
}

function InAppSignIn(props: { entry: SignInEntry; onClose: () => void }) {
  const [running, setRunning] = createSignal(false);
  const [failure, setFailure] = createSignal<string>();
  const [lines, setLines] = createSignal<string[]>([]);
  let current: { id: string; channel: Channel<SignInOutput> } | undefined;
  let open = true;
  let box: HTMLDivElement | undefined;

  const start = () => {
    current?.channel.close();
    const id = operationId();
    const channel = new Channel<SignInOutput>((m) => setLines((l) => [...l, m.line]));
    current = { id, channel };
    setFailure(undefined);
    setLines([]);
    setRunning(true);
    startSignIn({ id, context: props.entry.context, onEvent: channel }).then(
      (result) => {
        if (current?.id !== id || !open) return;
        setRunning(false);
        if (result.status === "completed") {
          notify.success("Signed in", props.entry.context);
          close();
        } else setFailure("Sign-in was cancelled.");
      },
      (e) => {
        if (current?.id !== id || !open) return;
        setRunning(false);
        setFailure(failureText(e));
      },
    );
  };

  // Going away while the tool runs stops it first.
  const close = () => {
    if (!open) return;
    open = false;
    if (running() && current) void cancelOperation({ id: current.id });
    current?.channel.close();
    props.onClose();
  };
  onCleanup(close);

  createEffect(() => {
    lines();
    if (box) box.scrollTop = box.scrollHeight;
  });

  start();

  return (
    <Modal
      title={props.entry.offer.label}
      subtitle={props.entry.context}
      onClose={close}
      closeOnBackdrop={false}
      actions={
        <Show when={failure() !== undefined} fallback={<button class={actionButton} onClick={close}>Cancel</button>}>
          <button class={actionButton} onClick={close}>Close</button>
          <button class={primaryButton} onClick={start}>Try Again</button>
        </Show>
      }
    >
      <div class="flex flex-col gap-3 text-sm" data-testid="sign-in-app">
        <Switch>
          <Match when={failure() !== undefined}>
            <p class="font-medium text-red-500">Sign-in failed</p>
            <p class="whitespace-pre-wrap" data-testid="sign-in-error">{failure()}</p>
          </Match>
          <Match when={running()}>
            <div class="flex items-center gap-3">
              <div class="h-5 w-5 shrink-0 animate-spin rounded-full border-2 border-soft/30 border-t-accent" />
              <div>
                <p>Continue signing in in your browser.</p>
                <p class="opacity-70">Tessaryn reconnects once you're done.</p>
              </div>
            </div>
            <p class="text-xs opacity-70">
              Running <code class="font-mono">{props.entry.offer.command}</code>
            </p>
          </Match>
        </Switch>
        <Show when={lines().length > 0}>
          <div ref={box} class="max-h-48 overflow-y-auto rounded bg-black/20 p-2 font-mono text-xs select-text" data-testid="sign-in-output">
            <For each={lines()}>{(line) => <OutputLine line={line} />}</For>
          </div>
        </Show>
      </div>
    </Modal>
  );
}

// The window's sign-in dialog, at the root of the page.
export function SignInHost() {
  return (
    <Show when={openEntry()} keyed>
      {(entry) => (
        <Show when={entry.offer.inTerminal} fallback={<InAppSignIn entry={entry} onClose={closeSignIn} />}>
          <TerminalSignIn entry={entry} onClose={closeSignIn} />
        </Show>
      )}
    </Show>
  );
}

mountAtRoot(SignInHost);
