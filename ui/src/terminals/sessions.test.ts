import { createRoot } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { createTerminalSessions, NOT_MOUNTED, sessionId, type SessionSummary } from "./sessions";
import { createTerminalSessionsContext, focusInDock, PANE_ATTRIBUTE, useTerminalSessions } from "./TerminalSessionsContextProvider";

afterEach(() => setTransport(undefined));

const summary = (id: string, created_at: number): SessionSummary => ({ id, kind: "Local", name: id, shell: "/bin/bash", created_at });

// A native side that keeps the sessions it created, as the real one does.
function nativeSessions() {
  const t = new FakeTransport();
  let clock = 100;
  const open = new Map<string, SessionSummary>();
  t.answers.create_session = (a) => {
    const s = summary(a.id as string, clock++);
    open.set(s.id, s);
    return s;
  };
  t.answers.close_session = (a) => {
    if (!open.delete(a.sessionId as string)) throw { code: 0, message: `Terminal session not found: ${a.sessionId}`, log: true };
    return null;
  };
  t.answers.get_all_sessions = () => [...open.values()];
  setTransport(t);
  return t;
}

const inRoot = <T,>(fn: () => T): T => createRoot(() => fn());

describe("terminal sessions", () => {
  it("names ids from the clock and a random number below 100000", () => {
    expect(sessionId(1700000000000, 0.123456)).toBe("terminal-1700000000000-12345");
    expect(sessionId(5, 0.999999)).toBe("terminal-5-99999");
  });

  it("sends only the options given and makes the new session active", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    await s.create();
    await s.create("kubectl", { command: "kubectl exec", kind: { Cluster: { context: "c" } }, env: { KUBECONFIG: "/k" } });
    const [first, second] = t.called("create_session");
    expect(Object.keys(first).sort()).toEqual(["cols", "id", "rows"]);
    expect(first).toMatchObject({ cols: 80, rows: 24 });
    expect(second).toMatchObject({ name: "kubectl", command: "kubectl exec", kind: { Cluster: { context: "c" } }, env: { KUBECONFIG: "/k" } });
    expect(s.activeId()).toBe(second.id);
  });

  it("activates the session at the closed one's place, or the new last one", async () => {
    nativeSessions();
    const s = inRoot(createTerminalSessions);
    const [a, b, c] = [await s.create(), await s.create(), await s.create()];
    s.setActiveId(a.id);
    await s.close(a.id);
    expect(s.activeId()).toBe(b.id);
    await s.close(c.id);
    expect(s.sessions().map((x) => x.id)).toEqual([b.id]);
    expect(s.activeId()).toBe(b.id);
    s.setActiveId(b.id);
    await s.close(b.id);
    expect(s.activeId()).toBe("");
  });

  it("keeps the active session when another closes, and ignores ids it does not list", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    const [a, b] = [await s.create(), await s.create()];
    await s.close(a.id);
    expect(s.activeId()).toBe(b.id);
    await s.close("terminal-elsewhere");
    expect(t.called("close_session")).toHaveLength(1);
  });

  it("sends one close for a session closed twice at once", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    const a = await s.create();
    await Promise.all([s.close(a.id), s.close(a.id)]);
    expect(t.called("close_session")).toHaveLength(1);
    expect(s.sessions()).toEqual([]);
  });

  it("keeps a session whose close is refused and passes the failure on", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    const a = await s.create();
    t.answers.close_session = () => {
      throw { code: 0, message: "Terminal session not found: x", log: true };
    };
    await expect(s.close(a.id)).rejects.toMatchObject({ message: "Terminal session not found: x" });
    expect(s.sessions().map((x) => x.id)).toEqual([a.id]);
  });

  it("loads sorted by creation, keeps its list on an empty answer, and keeps a listed active session", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    t.answers.get_all_sessions = () => [summary("late", 9), summary("early", 1)];
    await s.load();
    expect(s.sessions().map((x) => x.id)).toEqual(["early", "late"]);
    expect(s.activeId()).toBe("late");
    s.setActiveId("early");
    t.answers.get_all_sessions = () => [];
    await s.load();
    expect(s.sessions().map((x) => x.id)).toEqual(["early", "late"]);
    t.answers.get_all_sessions = () => [summary("early", 1), summary("other", 2)];
    await s.load();
    expect(s.activeId()).toBe("early");
    t.answers.get_all_sessions = () => [summary("other", 2), summary("third", 3)];
    await s.load();
    expect(s.activeId()).toBe("third");
  });

  it("does not list a created session twice when the load already has it", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    t.answers.create_session = (a) => {
      const made = summary(a.id as string, 1);
      t.answers.get_all_sessions = () => [made];
      return s.load().then(() => made);
    };
    await s.create();
    expect(s.sessions()).toHaveLength(1);
  });

  it("hands the focus only to a session the user opened or picked, not to one loaded or activated by a close", async () => {
    const t = nativeSessions();
    const s = inRoot(createTerminalSessions);
    t.answers.get_all_sessions = () => [summary("restored", 1)];
    await s.load();
    expect([s.activeId(), s.focusWanted()]).toEqual(["restored", ""]);
    const opened = await s.create();
    expect(s.focusWanted()).toBe(opened.id);
    s.focusTaken();
    await s.close(opened.id);
    expect([s.activeId(), s.focusWanted()]).toEqual(["restored", ""]);
    s.select("restored");
    expect(s.focusWanted()).toBe("restored");
  });

  it("refuses to create outside its provider", async () => {
    await expect(inRoot(() => useTerminalSessions().create())).rejects.toThrow(NOT_MOUNTED);
  });
});

describe("closing the focused session", () => {
  function dockWithPanes(ids: string[]) {
    const dock = document.createElement("div");
    const bar = document.createElement("button");
    dock.append(bar);
    const panes = ids.map((id) => {
      const pane = document.createElement("div");
      pane.setAttribute(PANE_ATTRIBUTE, id);
      const input = document.createElement("textarea");
      pane.append(input);
      dock.append(pane);
      return input;
    });
    document.body.append(dock);
    return { dock, bar, panes };
  }

  it("tells where the focus is", () => {
    const { dock, bar, panes } = dockWithPanes(["a"]);
    expect(focusInDock(dock, bar)).toEqual({ inDock: true, paneSession: undefined });
    expect(focusInDock(dock, panes[0])).toEqual({ inDock: true, paneSession: "a" });
    expect(focusInDock(dock, document.body)).toEqual({ inDock: false });
    expect(focusInDock(undefined, bar)).toEqual({ inDock: false });
    dock.remove();
  });

  it("closes the active session only from the dock's bar or the active pane", async () => {
    const t = nativeSessions();
    const ctx = inRoot(createTerminalSessionsContext);
    const [a, b] = [await ctx.create(), await ctx.create()];
    const { dock, bar, panes } = dockWithPanes([a.id, b.id]);
    ctx.setDockElement(dock);
    const outside = document.createElement("input");
    document.body.append(outside);

    outside.focus();
    expect(ctx.closeFocusedActiveSession()).toBe(false);
    panes[0].focus();
    expect(ctx.closeFocusedActiveSession()).toBe(false);
    panes[1].focus();
    expect(ctx.closeFocusedActiveSession()).toBe(true);
    await vi.waitFor(() => expect(ctx.sessions().map((s) => s.id)).toEqual([a.id]));
    bar.focus();
    expect(ctx.closeFocusedActiveSession()).toBe(true);
    expect(t.called("close_session").map((c) => c.sessionId)).toEqual([b.id, a.id]);
    dock.remove();
    outside.remove();
  });
});
