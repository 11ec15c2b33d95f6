import type { LogEntryStore } from "./entryStore";
import { sortByStamp } from "./instant";
import {
  targetKey,
  type LogEnd,
  type LogEntry,
  type LogLine,
  type LogRetry,
  type LogStreamEvent,
  type StreamTarget,
} from "./types";
import type { LogStreamArgs as StartArgs } from "../command/wire";
export type { StartArgs };

const BARRIER_MS = 5000;
const BATCH_MS = 100;
const BATCH_LINES = 200;

type StreamState = "connecting" | "connected" | "retrying" | "failed";

interface StreamRecord {
  id: string;
  target: StreamTarget;
  status: StreamState;
  lastTimestamp?: string;
  retry?: LogRetry;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface StreamDeps {
  // Opens one stream; messages arrive on `onEvent`. Not awaited.
  start(args: StartArgs, onEvent: (event: LogStreamEvent) => void): void;
  abort(id: string): void;
  timers?: Timers;
  now?: () => number;
  // Called after every change of the streams' states or of the store.
  onChange?: () => void;
}

export interface StreamStatus {
  total: number;
  connected: number;
  retrying: StreamRecord[];
  failed: number;
  ready: boolean;
}

// Two viewers of one window, or one pod name in two namespaces, may open
// streams in the same millisecond: the window's serial keeps their ids apart.
let serial = 0;

// A line becomes its entry in place: a stream's lines are its own, and a copy
// per line was most of the cost of a line's way to the store.
function logEntry(line: LogLine): LogEntry {
  return Object.assign(line, { kind: "log" as const });
}
function notice(end: LogEnd): LogEntry {
  return { kind: "notice", ...end };
}

// One viewer's streams: holds the first lines until every stream has answered
// (or the barrier expires), then appends live lines in small batches.
export class LogStreamManager {
  private records = new Map<string, StreamRecord>();
  private generation = 0;
  private ready = false;
  private held: LogLine[] = [];
  private heldEnded: LogEnd[] = [];
  private pending: LogLine[] = [];
  private batchTimer: unknown;
  private barrierTimer: unknown;
  private paused = false;
  private remembered = new Map<string, { target: StreamTarget; lastTimestamp?: string }>();
  private timers: Timers;
  private now: () => number;

  since = 300;
  previous = false;

  constructor(
    private store: LogEntryStore,
    private deps: StreamDeps,
  ) {
    this.timers = deps.timers ?? { setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (h) => clearTimeout(h as number) };
    this.now = deps.now ?? Date.now;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  status(): StreamStatus {
    const all = [...this.records.values()];
    return {
      total: all.length,
      connected: all.filter((r) => r.status === "connected").length,
      retrying: all.filter((r) => r.status === "retrying"),
      failed: all.filter((r) => r.status === "failed").length,
      ready: this.ready,
    };
  }

  // Opening: the barrier, then the streams.
  open(wanted: StreamTarget[]): void {
    this.barrierReset(wanted.length > 0);
    this.sync(wanted);
  }

  sync(wanted: StreamTarget[]): void {
    if (this.paused) return;
    const keys = new Set(wanted.map(targetKey));
    for (const [key, record] of this.records) if (!keys.has(key)) this.stop(key, record);
    for (const t of wanted) this.start(t);
    if (this.records.size === 0) this.release();
    this.changed();
  }

  restart(wanted: StreamTarget[]): void {
    this.generation++;
    this.stopAll();
    // Resume fetches the chosen history into the emptied list.
    this.remembered.clear();
    this.barrierReset(wanted.length > 0);
    if (!this.paused) this.sync(wanted);
    this.changed();
  }

  pause(): void {
    if (this.paused) return;
    this.flush();
    this.remembered.clear();
    for (const [key, r] of this.records) this.remembered.set(key, { target: r.target, lastTimestamp: r.lastTimestamp });
    this.generation++;
    this.stopAll();
    this.paused = true;
    this.changed();
  }

  resume(wanted: StreamTarget[]): void {
    if (!this.paused) return;
    this.paused = false;
    const keys = new Set(wanted.map(targetKey));
    for (const t of wanted) this.start(t, this.remembered.get(targetKey(t))?.lastTimestamp);
    for (const key of [...this.remembered.keys()]) if (!keys.has(key)) this.remembered.delete(key);
    this.changed();
  }

  dispose(): void {
    this.generation++;
    this.stopAll();
    this.flush();
    this.timers.clearTimeout(this.batchTimer);
    this.timers.clearTimeout(this.barrierTimer);
    this.batchTimer = this.barrierTimer = undefined;
  }

  private start(target: StreamTarget, sinceTime?: string): void {
    const key = targetKey(target);
    if (this.records.has(key)) return;
    const generation = this.generation;
    const id = [
      "LogStream",
      target.context,
      target.namespace,
      target.pod,
      target.container,
      this.now(),
      generation,
      ++serial,
    ].join("-");
    const record: StreamRecord = { id, target, status: "connecting" };
    this.records.set(key, record);
    this.deps.start(
      {
        id,
        context: target.context,
        namespace: target.namespace ?? "",
        podName: target.pod,
        containerName: target.container,
        sinceSeconds: sinceTime ? null : this.since < 0 ? null : this.since,
        sinceTime: sinceTime ?? null,
        previous: this.previous,
      },
      (event) => {
        if (generation !== this.generation || this.records.get(key) !== record) return;
        this.handle(record, event);
      },
    );
  }

  private handle(record: StreamRecord, message: LogStreamEvent): void {
    const { context, namespace } = record.target;
    const own = (l: LogLine) => Object.assign(l, { context, namespace });
    if (message.event === "initial" || message.event === "logs") message.data.forEach(own);
    if (message.event === "error") own(message.data);
    switch (message.event) {
      case "initial":
        record.status = "connected";
        record.retry = undefined;
        this.lines(record, message.data);
        if (!this.ready) this.releaseCheck();
        break;
      case "logs":
        this.lines(record, message.data);
        break;
      case "retrying":
        record.status = "retrying";
        record.retry = message.data;
        if (!this.ready) this.releaseCheck();
        break;
      case "ended":
        if (!this.ready) {
          this.heldEnded.push(message.data);
        } else {
          this.flush();
          this.store.insertByStamp(notice(message.data));
        }
        break;
      case "error":
        record.status = "failed";
        if (!this.ready) {
          this.held.push(message.data);
          this.releaseCheck();
        } else {
          this.live([message.data]);
        }
        break;
    }
    this.changed();
  }

  private lines(record: StreamRecord, lines: LogLine[]): void {
    if (lines.length > 0) record.lastTimestamp = lines[lines.length - 1].timestamp;
    if (this.ready) this.live(lines);
    else for (const l of lines) this.held.push(l);
  }

  private releaseCheck(): void {
    for (const r of this.records.values()) if (r.status === "connecting") return;
    this.release();
  }

  private release(): void {
    if (this.ready) return;
    this.ready = true;
    this.timers.clearTimeout(this.barrierTimer);
    this.barrierTimer = undefined;
    const lines = sortByStamp(this.held).map(logEntry);
    const ended = this.heldEnded;
    this.held = [];
    this.heldEnded = [];
    this.store.append(lines);
    for (const e of ended) this.store.insertByStamp(notice(e));
    this.changed();
  }

  private barrierReset(anyWanted: boolean): void {
    this.ready = false;
    this.held = [];
    this.heldEnded = [];
    this.pending = [];
    this.timers.clearTimeout(this.batchTimer);
    this.timers.clearTimeout(this.barrierTimer);
    this.batchTimer = this.barrierTimer = undefined;
    if (anyWanted) this.barrierTimer = this.timers.setTimeout(() => this.release(), BARRIER_MS);
    else this.release();
  }

  private live(lines: LogLine[]): void {
    for (const l of lines) this.pending.push(l);
    if (this.pending.length >= BATCH_LINES) this.flush();
    else if (this.pending.length > 0 && this.batchTimer === undefined)
      this.batchTimer = this.timers.setTimeout(() => {
        this.batchTimer = undefined;
        this.flush();
        this.changed();
      }, BATCH_MS);
  }

  private flush(): void {
    this.timers.clearTimeout(this.batchTimer);
    this.batchTimer = undefined;
    if (this.pending.length === 0) return;
    const batch = this.pending.map(logEntry);
    this.pending = [];
    this.store.append(batch);
  }

  private stop(key: string, record: StreamRecord): void {
    this.records.delete(key);
    this.deps.abort(record.id);
  }

  private stopAll(): void {
    for (const [key, record] of [...this.records]) this.stop(key, record);
  }

  private changed(): void {
    this.deps.onChange?.();
  }
}

export interface StreamsWanted {
  targets: StreamTarget[];
  since: number;
  previous: boolean;
}

// After opening: a change that adds a target or changes the history or
// Previous clears the list and restarts; one that only drops targets syncs.
export function changeNeedsRestart(before: StreamsWanted, after: StreamsWanted): boolean {
  if (before.since !== after.since || before.previous !== after.previous) return true;
  const known = new Set(before.targets.map(targetKey));
  return after.targets.some((t) => !known.has(targetKey(t)));
}
