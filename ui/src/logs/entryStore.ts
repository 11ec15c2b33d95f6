import { compareStamps } from "./instant";
import { LEVELS, type LogEntry, type LogLevel } from "./types";

const STORE_CAPACITY = 100_000;
const STORE_SLACK = 5_000;

export type LevelCounts = Record<LogLevel, number>;

export function zeroCounts(): LevelCounts {
  return Object.fromEntries(LEVELS.map((l) => [l, 0])) as LevelCounts;
}

// The viewer's ordered entries. Trimming waits for the slack to fill, so the
// oldest entries go in blocks and not one per line. The list is replaced, not
// changed, by anything but an addition at its end, so views that saw it before
// need only look at what was added.
export class LogEntryStore {
  entries: LogEntry[] = [];
  dropped = 0;
  levelCounts: LevelCounts = zeroCounts();
  // Bumped on every change; views compare it to know when to redraw.
  version = 0;
  private listeners = new Set<() => void>();

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  append(items: LogEntry[]): void {
    if (items.length === 0) return;
    for (const e of items) {
      this.entries.push(e);
      if (e.kind === "log") this.levelCounts[e.level]++;
    }
    this.changed();
  }

  // Places a notice after every entry whose stamp is equal or earlier. One
  // that lands before the end goes into a new list: a list handed out only
  // ever grows at its end.
  insertByStamp(entry: LogEntry): void {
    let at = this.entries.length;
    while (at > 0 && compareStamps(this.entries[at - 1].timestamp, entry.timestamp) > 0) at--;
    if (at === this.entries.length) this.entries.push(entry);
    else this.entries = [...this.entries.slice(0, at), entry, ...this.entries.slice(at)];
    if (entry.kind === "log") this.levelCounts[entry.level]++;
    this.changed();
  }

  clear(): void {
    this.entries = [];
    this.dropped = 0;
    this.levelCounts = zeroCounts();
    this.changed();
  }

  private changed(): void {
    if (this.entries.length > STORE_CAPACITY + STORE_SLACK) {
      const cut = this.entries.length - STORE_CAPACITY;
      for (let i = 0; i < cut; i++) {
        const e = this.entries[i];
        if (e.kind === "log") this.levelCounts[e.level]--;
      }
      this.entries = this.entries.slice(cut);
      this.dropped += cut;
    }
    this.version++;
    for (const l of this.listeners) l();
  }
}
