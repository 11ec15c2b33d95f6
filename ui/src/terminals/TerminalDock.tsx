import { IconPlus, IconTerminal2, IconX } from "@tabler/icons-solidjs";
import { createEffect, createSignal, ErrorBoundary, For, lazy, onCleanup, onMount, Show, Suspense } from "solid-js";
import { ErrorView } from "../components/ErrorView";
import { ContextIcon } from "../contexts/ContextIcon";
import { useContexts } from "../contexts/ContextsProvider";
import { startTerminal } from "../command";
import { listenOnWindow, type UnlistenFn } from "../ipc";
import { keys } from "../state/keys";
import { persistedValue } from "../state/persisted";
import { dockHeight, draggedHeight, heightOnOpen } from "./dockHeight";
import type { SessionKind, SessionSummary } from "./sessions";
import { useTerminalSessions } from "./TerminalSessionsContextProvider";

const TerminalPane = lazy(() => import("./TerminalPane"));

const MAX_TERMINAL_SESSIONS = 8;

interface NewSessionEvent {
  name?: string;
  command: string;
  kind: SessionKind;
  env: Record<string, string>;
}

function closeLogged(close: Promise<void>) {
  close.catch((e) => console.error("Failed closing terminal session", e));
}

function SessionIcon(props: { kind: SessionKind }) {
  const kind = props.kind;
  return typeof kind === "object" && "Cluster" in kind ? (
    <ContextIcon name={kind.Cluster.context} size={14} />
  ) : (
    <IconTerminal2 size={14} />
  );
}

function SessionTab(props: { session: SessionSummary; active: boolean; onSelect: () => void; onClose: () => void }) {
  return (
    <div
      role="tab"
      aria-selected={props.active}
      class={`group flex max-w-48 cursor-default items-center gap-1.5 rounded px-2 py-0.5 text-xs ${props.active ? "bg-base-300 text-strong" : "opacity-70"}`}
      onClick={() => props.onSelect()}
    >
      <SessionIcon kind={props.session.kind} />
      <span class="truncate" title={props.session.name}>{props.session.name}</span>
      <button
        class="invisible group-hover:visible"
        aria-label="Close terminal"
        onClick={(e) => {
          e.stopPropagation();
          props.onClose();
        }}
      >
        <IconX size={12} />
      </button>
    </div>
  );
}

// The window's terminals along its bottom edge: a tab per session and the
// active session's pane above the tabs.
export function TerminalDock() {
  const terminals = useTerminalSessions();
  const contexts = useContexts();
  const [stored, setStored] = persistedValue<string>(keys.terminalDockHeight, "");
  const [dragging, setDragging] = createSignal(false);
  let dock!: HTMLDivElement;

  const growOnOpen = () => {
    const next = heightOnOpen(stored() || undefined);
    if (next) setStored(next);
  };

  const newTerminal = () => {
    growOnOpen();
    const selected = contexts.selectedContextNames().filter((n) => n !== "");
    if (selected.length === 0) void terminals.create();
    else void startTerminal({ contexts: selected });
  };

  const unlisten: Promise<UnlistenFn>[] = [];
  onMount(() => {
    terminals.setDockElement(dock);
    terminals.load().catch((e) => console.error("Failed loading terminal sessions", e));
    unlisten.push(
      listenOnWindow<NewSessionEvent>("terminal://new-session", (e) => {
        growOnOpen();
        const { name, command, kind, env } = e.payload;
        void terminals.create(name, { command, kind, env });
      }),
      listenOnWindow<string>("terminal://session-closed", (e) => closeLogged(terminals.close(e.payload))),
    );
  });
  onCleanup(() => {
    terminals.setDockElement(undefined);
    // A pane that had yet to show leaves no claim on the focus for the next explorer.
    terminals.focusTaken();
    for (const u of unlisten) void u.then((f) => f());
  });

  const startDrag = (e: PointerEvent) => {
    e.preventDefault();
    const startPx = dock.getBoundingClientRect().height;
    const startY = e.clientY;
    const remPx = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    setDragging(true);
    const move = (m: PointerEvent) => setStored(draggedHeight(startPx, startY, m.clientY, remPx));
    const up = () => {
      setDragging(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const hasSessions = () => terminals.sessions().length > 0;
  const height = () => dockHeight(stored() || undefined, hasSessions());
  createEffect(() => dock.style.setProperty("height", height()));

  return (
    <div
      ref={dock}
      class={`relative flex shrink-0 flex-col border-t border-soft/10 bg-base-100 ${dragging() ? "select-none" : ""}`}
      data-testid="terminal-dock"
    >
      <div class="absolute -top-1 right-0 left-0 h-2 cursor-row-resize" data-testid="terminal-dock-handle" onPointerDown={startDrag} />
      <Show when={hasSessions()}>
        <div class="relative min-h-0 flex-1">
          <For each={terminals.sessions()}>
            {(session) => {
              const active = () => terminals.activeId() === session.id;
              return (
                <div class="absolute inset-0 px-2 pt-1" hidden={!active()} data-session={session.id}>
                  <ErrorBoundary fallback={(e) => <Show when={active()}><ErrorView error={e} dragStrip={false} /></Show>}>
                    <Suspense>
                      <TerminalPane
                        sessionId={session.id}
                        active={active()}
                        onClose={() => closeLogged(terminals.close(session.id))}
                      />
                    </Suspense>
                  </ErrorBoundary>
                </div>
              );
            }}
          </For>
        </div>
      </Show>
      <div class="flex h-8 shrink-0 items-center gap-1 overflow-x-auto px-2" role="tablist" aria-label="Terminals">
        <For each={terminals.sessions()}>
          {(session) => (
            <SessionTab
              session={session}
              active={terminals.activeId() === session.id}
              onSelect={() => terminals.select(session.id)}
              onClose={() => closeLogged(terminals.close(session.id))}
            />
          )}
        </For>
        <Show
          when={hasSessions()}
          fallback={
            <>
              <button class="flex items-center gap-1 px-1 text-xs" title="Open terminal" onClick={newTerminal}>
                <IconTerminal2 size={14} /> Terminal
              </button>
              <span class="text-xs opacity-60">No terminals open.</span>
            </>
          }
        >
          <Show when={terminals.sessions().length < MAX_TERMINAL_SESSIONS}>
            <button class="px-1" title="New Terminal" aria-label="New Terminal" onClick={newTerminal}>
              <IconPlus size={14} />
            </button>
          </Show>
        </Show>
      </div>
    </div>
  );
}
