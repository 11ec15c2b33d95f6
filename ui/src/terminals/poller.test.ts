import { afterEach, describe, expect, it, vi } from "vitest";
import { CARRIED_ANSWER, createPoller, FOLLOW_UP_MS, isSessionGone, STREAMING_ANSWER } from "./poller";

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

  // Timers that keep the delay each was set with.
  function delayTimers() {
    const due: { fn: () => void; ms: number }[] = [];
    return {
      schedule: (fn: () => void, ms: number) => due.push({ fn, ms }),
      cancel: () => due.splice(0),
      delays: () => due.map((d) => d.ms),
      fire: () => due.splice(0).forEach((d) => d.fn()),
    };
  }

  it("reads at once after input, then at the follow-up delays, then at the interval", async () => {
    const { reads, read } = pendingReads();
    const timers = delayTimers();
    const p = createPoller({ read, write: () => {}, ...timers });
    p.start();
    reads[0].resolve("");
    await settle();
    expect(timers.delays()).toEqual([30]);
    p.kick();
    expect(reads).toHaveLength(2);
    expect(timers.delays()).toEqual([]);
    const seen: number[] = [];
    for (let i = 1; i <= FOLLOW_UP_MS.length + 1; i++) {
      reads[i].resolve(i === 2 ? "echo" : "");
      await settle();
      seen.push(...timers.delays());
      timers.fire();
    }
    expect(seen).toEqual([...FOLLOW_UP_MS, 30]);
  });

  it("reads once more after an outstanding read when input was written meanwhile", async () => {
    const { reads, read } = pendingReads();
    const timers = delayTimers();
    const out: string[] = [];
    const p = createPoller({ read, write: (t) => out.push(t), ...timers });
    p.start();
    p.kick();
    p.kick();
    expect(reads).toHaveLength(1);
    reads[0].resolve("before the echo");
    await settle();
    expect(reads).toHaveLength(2);
    reads[1].resolve("echo");
    await settle();
    expect(out).toEqual(["before the echo", "echo"]);
    expect(timers.delays()).toEqual([FOLLOW_UP_MS[0]]);
  });

  it("after a long answer reads on while the terminal parses, with at most two answers waiting for it", async () => {
    const { reads, read } = pendingReads();
    const timers = delayTimers();
    const parsed: (() => void)[] = [];
    const p = createPoller({ read, write: () => new Promise<void>((r) => parsed.push(r)), ...timers });
    p.start();
    reads[0].resolve("x".repeat(STREAMING_ANSWER));
    await settle();
    expect(reads).toHaveLength(2);
    reads[1].resolve("x".repeat(STREAMING_ANSWER));
    await settle();
    expect(reads).toHaveLength(2);
    expect(timers.delays()).toEqual([]);
    parsed[0]();
    await settle();
    expect(reads).toHaveLength(3);
    reads[2].resolve("x".repeat(STREAMING_ANSWER - 1));
    await settle();
    parsed[1]();
    await settle();
    expect(timers.delays()).toEqual([]);
    parsed[2]();
    await settle();
    expect(reads).toHaveLength(3);
    expect(timers.delays()).toEqual([30]);
  });

  it("keeps a second read out while answers are as long as the transport is slow to carry, in their order", async () => {
    const { reads, read } = pendingReads();
    const timers = delayTimers();
    const out: string[] = [];
    const p = createPoller({ read, write: (t) => out.push(t), ...timers });
    const carried = (c: string) => c.repeat(CARRIED_ANSWER);
    p.start();
    reads[0].resolve(carried("a"));
    await settle();
    expect(reads).toHaveLength(3);
    reads[1].resolve(carried("b"));
    await settle();
    expect(reads).toHaveLength(4);
    // A short answer: one read out again, then the interval.
    reads[2].resolve("tail");
    await settle();
    expect(reads).toHaveLength(4);
    reads[3].resolve("");
    await settle();
    expect(reads).toHaveLength(4);
    expect(timers.delays()).toEqual([30]);
    expect(out).toEqual([carried("a"), carried("b"), "tail"]);
  });

  it("reads no more while two answers wait for the terminal, however long", async () => {
    const { reads, read } = pendingReads();
    const timers = delayTimers();
    const parsed: (() => void)[] = [];
    const p = createPoller({ read, write: () => new Promise<void>((r) => parsed.push(r)), ...timers });
    p.start();
    reads[0].resolve("x".repeat(CARRIED_ANSWER));
    await settle();
    reads[1].resolve("x".repeat(CARRIED_ANSWER));
    await settle();
    expect(reads).toHaveLength(3);
    parsed[0]();
    await settle();
    expect(reads).toHaveLength(4);
  });

  it("writes what a read outstanding at a stop brings, and reads no more", async () => {
    const { reads, read } = pendingReads();
    const timers = delayTimers();
    const out: string[] = [];
    const p = createPoller({ read, write: (t) => out.push(t), ...timers });
    p.start();
    p.stop();
    p.kick();
    reads[0].resolve("late output");
    await settle();
    expect(out).toEqual(["late output"]);
    expect(reads).toHaveLength(1);
    expect(timers.delays()).toEqual([]);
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
