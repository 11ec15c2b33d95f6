// Test doubles of the log viewer: timers a test moves by hand and lines made
// from a few fields.
import type { Timers } from "./streamManager";
import type { LogLevel, LogLine } from "./types";

export class ManualTimers implements Timers {
  now = 0;
  private next = 1;
  private due = new Map<number, { at: number; fn: () => void }>();

  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.next++;
    this.due.set(id, { at: this.now + ms, fn });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.due.delete(handle as number);
  }
  pending(): number {
    return this.due.size;
  }
  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      const first = [...this.due.entries()].sort((a, b) => a[1].at - b[1].at)[0];
      if (!first || first[1].at > end) break;
      this.due.delete(first[0]);
      this.now = first[1].at;
      first[1].fn();
    }
    this.now = end;
  }
}

export function line(pod: string, timestamp: string, text: string, level: LogLevel = "INFO", container = "app"): LogLine {
  return { pod, container, timestamp, raw: text, level, body: text, bodyPlain: text };
}
