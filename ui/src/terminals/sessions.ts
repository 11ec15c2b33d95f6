import { createSignal } from "solid-js";
import { closeSession, createSession, getAllSessions, type SessionArgs } from "../command";
import type { SessionKind, SessionSummary } from "../command/wire";
export type { SessionKind, SessionSummary };

interface SessionOptions {
  shell?: string;
  command?: string;
  kind?: SessionKind;
  env?: Record<string, string>;
}

export const NOT_MOUNTED = "TerminalSessionsContextProvider not mounted";

export function sessionId(now = Date.now(), random = Math.random()): string {
  return `terminal-${now}-${Math.floor(random * 100000)}`;
}

const byCreation = (a: SessionSummary, b: SessionSummary) => a.created_at - b.created_at;

// The sessions of one window and which of them is active.
export function createTerminalSessions() {
  const [sessions, setSessions] = createSignal<SessionSummary[]>([]);
  const [activeId, setActiveId] = createSignal("");
  // The session whose pane takes the keyboard focus once it shows: one the
  // user opened or picked. No pane takes the focus by itself, so keys meant
  // for the page never reach a shell the user did not choose.
  const [focusWanted, setFocusWanted] = createSignal("");
  // Closes under way: a session-closed event and a click may race for one id.
  const closing = new Map<string, Promise<void>>();

  const keepActive = (list: SessionSummary[]) => {
    if (list.some((s) => s.id === activeId())) return;
    setActiveId(list.at(-1)?.id ?? "");
  };

  async function load(): Promise<void> {
    const answer = await getAllSessions();
    if (answer.length === 0 && sessions().length > 0) return;
    const list = [...answer].sort(byCreation);
    setSessions(list);
    keepActive(list);
  }

  async function create(name?: string, options: SessionOptions = {}): Promise<SessionSummary> {
    const args: SessionArgs = { id: sessionId(), cols: 80, rows: 24 };
    if (name !== undefined) args.name = name;
    for (const key of ["shell", "command", "kind", "env"] as const) {
      if (options[key] !== undefined) Object.assign(args, { [key]: options[key] });
    }
    const summary = await createSession(args);
    if (!sessions().some((s) => s.id === summary.id)) setSessions((list) => [...list, summary]);
    setActiveId(summary.id);
    setFocusWanted(summary.id);
    return summary;
  }

  function select(id: string): void {
    setActiveId(id);
    setFocusWanted(id);
  }

  function close(id: string): Promise<void> {
    const pending = closing.get(id);
    if (pending) return pending;
    if (!sessions().some((s) => s.id === id)) return Promise.resolve();
    const done = closeSession({ sessionId: id })
      .then(() => {
        const list = sessions();
        const index = list.findIndex((s) => s.id === id);
        if (index < 0) return;
        const rest = list.filter((s) => s.id !== id);
        setSessions(rest);
        if (activeId() === id) setActiveId(rest[Math.min(index, rest.length - 1)]?.id ?? "");
      })
      .finally(() => closing.delete(id));
    closing.set(id, done);
    return done;
  }

  return { sessions, activeId, setActiveId, select, focusWanted, focusTaken: () => void setFocusWanted(""), load, create, close };
}

export type TerminalSessions = ReturnType<typeof createTerminalSessions>;
