import type { WatchClock } from "../watch";

export interface ThrottleDeps {
  clock: WatchClock;
  // Uniform in [0, 1).
  random: () => number;
}

interface Throttle {
  // Asks for a run: at once when `now` holds, else after the period unless one waits already.
  request(now: boolean): void;
  stop(): void;
}

// The period varies by ±20 % so that panels started together do not recompute together.
const SPREAD = 0.2;

// Runs `run` at most once per period (spread at random), the latest request winning.
export function createThrottle(run: () => void, period: number, deps: ThrottleDeps): Throttle {
  let timer: unknown;
  const cancel = () => {
    if (timer !== undefined) deps.clock.clearTimeout(timer);
    timer = undefined;
  };
  return {
    request(now) {
      if (now) {
        cancel();
        run();
        return;
      }
      if (timer !== undefined) return;
      const wait = period * (1 - SPREAD + 2 * SPREAD * deps.random());
      timer = deps.clock.setTimeout(() => {
        timer = undefined;
        run();
      }, wait);
    },
    stop: cancel,
  };
}
