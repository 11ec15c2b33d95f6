// Helpers for tests of code built on the watchers: a clock moved by hand and a
// fake native side that records starts and hands each one's channel out.
import { afterEach, beforeEach } from "vitest";
import { CHANNEL_PREFIX, setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import type { WatchClock, WatchDeps } from "./deps";
import { ResourceCache } from "./resourceCache";
import type { WatchEvent, WatchedObject } from "./types";

export class ManualClock implements WatchClock {
  now = 0;
  #timers = new Map<number, { at: number; fn: () => void }>();
  #next = 1;

  setTimeout(fn: () => void, ms: number): unknown {
    const handle = this.#next++;
    this.#timers.set(handle, { at: this.now + ms, fn });
    return handle;
  }

  clearTimeout(handle: unknown): void {
    this.#timers.delete(handle as number);
  }

  pending(): number {
    return this.#timers.size;
  }

  // Runs every timer due within `ms`, in time order, letting promises settle between them.
  async advance(ms: number): Promise<void> {
    const end = this.now + ms;
    for (;;) {
      await settle();
      const due = [...this.#timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at || a[0] - b[0])[0];
      if (!due) break;
      this.#timers.delete(due[0]);
      this.now = due[1].at;
      due[1].fn();
    }
    this.now = end;
    await settle();
  }
}

// Lets pending promise callbacks run (no time passes).
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

interface StartCall {
  id: string;
  context: string;
  namespace: string;
  uidMap: Record<string, string>;
  labelSelector: string;
  fieldSelector: string;
  apiVersion: string;
  kind: string;
  channel: number;
}

type Outcome = { resolve?: true; reject?: unknown; hold?: boolean };

// The native side of start_watcher and abort_watcher on the fake transport.
export class FakeWatchers {
  readonly transport = new FakeTransport();
  readonly clock = new ManualClock();
  // What the next starts answer, per context ("*" for any); default resolves.
  outcomes = new Map<string, Outcome[]>();
  held: { resolve: () => void; reject: (e: unknown) => void }[] = [];
  heldAborts: (() => void)[] = [];
  holdAborts = false;
  #ids = 0;

  constructor() {
    this.transport.answers.start_watcher = (args) => {
      const queue = this.outcomes.get(String(args.context)) ?? this.outcomes.get("*");
      const outcome = queue?.shift() ?? { resolve: true };
      if (outcome.hold) return new Promise<void>((resolve, reject) => this.held.push({ resolve, reject }));
      if (outcome.reject !== undefined) throw outcome.reject;
      return null;
    };
    this.transport.answers.abort_watcher = () => (this.holdAborts ? new Promise<void>((r) => this.heldAborts.push(r)) : null);
    setTransport(this.transport);
  }

  deps(): Partial<WatchDeps> {
    return { clock: this.clock, random: () => 0, newId: () => `id${++this.#ids}` };
  }

  // Every start so far, oldest first.
  starts(): StartCall[] {
    return this.transport.called("start_watcher").map((a) => ({
      ...(a as unknown as StartCall),
      channel: Number(String(a.onEvent).slice(CHANNEL_PREFIX.length)),
    }));
  }

  aborted(): string[] {
    return this.transport.called("abort_watcher").map((a) => String(a.id));
  }

  failNext(context: string, ...errors: unknown[]) {
    this.outcomes.set(context, errors.map((reject) => ({ reject })));
  }

  // Sends a watch event on the channel of the latest start of that context (and namespace).
  send(context: string, event: WatchEvent, namespace?: string) {
    const start = this.starts().filter((s) => s.context === context && (namespace === undefined || s.namespace === namespace)).at(-1);
    if (!start) throw new Error(`no watcher started for ${context}`);
    this.transport.send(start.channel, event);
  }

  emit(event: string, payload: unknown) {
    this.transport.emit(event, "all", payload);
  }

  close() {
    setTransport(undefined);
  }
}

export function object(context: string, namespace: string, name: string, uid: string, resourceVersion = "1", extra: Partial<WatchedObject> = {}): WatchedObject {
  return {
    apiVersion: "v1",
    kind: "ServiceAccount",
    metadata: { name, namespace, uid, resourceVersion },
    headers: { context },
    ...extra,
  };
}

// The object as a watcher sends it: without the headers the UI adds.
export function wire(o: WatchedObject): WatchedObject {
  const { headers: _, ...rest } = o;
  return structuredClone(rest);
}

// A fresh fake native side and cache for each test of the file; the roots a
// test mounted are disposed after it (a failed test would otherwise keep the
// window's shared listeners on its transport).
export function watchTestBed() {
  const bed = { fake: undefined as unknown as FakeWatchers, cache: new ResourceCache(), mounted: [] as (() => void)[] };
  beforeEach(() => {
    bed.fake = new FakeWatchers();
    bed.cache = new ResourceCache();
  });
  afterEach(() => {
    for (const dispose of bed.mounted.splice(0)) dispose();
    bed.fake.close();
  });
  return bed;
}
