import { operationId } from "../command/random";

// What the watchers take from the outside world, so tests can drive time.
export interface WatchClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface WatchDeps {
  clock: WatchClock;
  // Uniform in [0, 1).
  random: () => number;
  newId: () => string;
}

export const defaultWatchDeps: WatchDeps = {
  clock: {
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  },
  random: Math.random,
  newId: operationId,
};

export const FLUSH_MS = 50;
// A failed start is tried again after a random pause in one of these spans.
export const RETRY_MS = [2000, 5000] as const;
export const SIGN_IN_RETRY_MS = [30_000, 35_000] as const;

export const between = (random: () => number, [low, high]: readonly [number, number]) => low + random() * (high - low);
