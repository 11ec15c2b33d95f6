import { afterEach, describe, expect, it, vi } from "vitest";
import { createPoller, isSessionGone } from "./poller";

afterEach(() => vi.restoreAllMocks());

// A read per call, each answered when the test says so, in any order.
function pendingReads() {
  const reads: { resolve: (t: string) => void; reject: (e: unknown) => void }[] = [];
  const read = () => new Promise<string>((resolve, reject) => reads.push({ resolve, reject }));
  return { reads, read };
}

function manualTimers() {
  const due: (() => void)[] = [];
  return {
    schedule: (fn: () => void, ms: number) => {
      expect(ms).toBe(30);
      due.push(fn);
      return due.length;
    },
    cancel: () => due.splice(0),
    fire: () => due.splice(0).forEach((f) => f()),
    pending: () => due.length,
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("reading a session's output", () => {
  it("keeps one read outstanding and starts the next an interval after its answer", async () => {
    const { reads, read } = pendingReads();
    const timers = manualTimers();
    const out: string[] = [];
    const p = createPoller({ read, write: (t) => out.push(t), ...timers });
    p.start();
    p.start();
    expect(reads).toHaveLength(1);
    timers.fire();
    expect(reads).toHaveLength(1);
    reads[0].resolve("one ");
    await settle();
    expect(reads).toHaveLength(1);
    timers.fire();
    expect(reads).toHaveLength(2);
    reads[1].resolve("");
    await settle();
    timers.fire();
    reads[2].resolve("two");
    await settle();
    expect(out).toEqual(["one ", "two"]);
  });

  it("goes on after a failed read, and stops with one log line when the session is gone", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { reads, read } = pendingReads();
    const timers = manualTimers();
    const p = createPoller({ read, write: () => {}, ...timers });
    p.start();
    reads[0].reject({ code: 0, message: "Failed to read", log: true });
    await settle();
    expect(timers.pending()).toBe(1);
    timers.fire();
    reads[1].reject({ code: 0, message: "PTY session closed", log: true });
    await settle();
    expect(timers.pending()).toBe(0);
    expect(p.running()).toBe(false);
    expect(errors.mock.calls.map((c) => c[0])).toEqual(["Failed reading terminal output", "Failed reading terminal output"]);
    p.start();
    expect(reads).toHaveLength(3);
  });

  it("does not read twice when restarted while a read is outstanding", async () => {
    const { reads, read } = pendingReads();
    const timers = manualTimers();
    const p = createPoller({ read, write: () => {}, ...timers });
    p.start();
    p.stop();
    p.start();
    expect(reads).toHaveLength(1);
    reads[0].resolve("x");
    await settle();
    expect(timers.pending()).toBe(1);
  });

  it.each([
    [{ message: "PTY session closed" }, true],
    ["Session not found: terminal-1", true],
    [{ code: 0, message: "Session not found: terminal-1", log: true }, true],
    [{ message: "Failed to write to PTY: EIO" }, false],
    [undefined, false],
  ])("%o means the session is gone: %s", (e, gone) => {
    expect(isSessionGone(e)).toBe(gone);
  });
});
