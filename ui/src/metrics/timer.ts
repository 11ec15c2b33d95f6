import type { WatchClock } from "../watch/deps";
import { keys } from "../state/keys";
import type { TextStorage } from "../state/diskCache";

// The first automatic refresh after the button appears or its tab wakes.
const FIRST_REFRESH_MS = 1000;
const FALLBACK_INTERVAL_MS = 60_000;
const DEFAULT_INTERVAL = "15s";

const INTERVALS: Record<string, number | undefined> = {
  "5s": 5000,
  "10s": 10_000,
  "15s": 15_000,
  "30s": 30_000,
  "60s": 60_000,
  Disabled: undefined,
};

// The stored refresh interval in ms; undefined when disabled. A value that
// is not one of the choices counts as 60 s.
export function intervalOf(stored: string | null | undefined): number | undefined {
  let interval: unknown = DEFAULT_INTERVAL;
  if (stored !== undefined && stored !== null) {
    try {
      interval = (JSON.parse(stored) as { interval?: unknown } | null)?.interval;
    } catch {
      interval = undefined;
    }
  }
  return typeof interval === "string" && Object.hasOwn(INTERVALS, interval) ? INTERVALS[interval] : FALLBACK_INTERVAL_MS;
}

// The disk cache refuses reads until it has loaded; until then the default holds.
export const storedInterval = (storage: TextStorage) => () => {
  let stored: string | null | undefined;
  try {
    stored = storage.getItem(keys.metricsSettings);
  } catch {
    stored = undefined;
  }
  return intervalOf(stored);
};

// "not-ready": nothing could be asked yet (the list's watch has not connected).
export type Outcome = "success" | "partial" | "failure" | "not-ready";

interface MetricsTimerOptions {
  refresh: () => Promise<Outcome>;
  // Read each time the next refresh is scheduled, so a changed setting holds from then on.
  interval: () => number | undefined;
  clock: WatchClock;
}

// The automatic refreshes of one button: started when it appears or its tab
// wakes, stopped while it sleeps, and after a complete failure until the
// next start, so an absent metrics server is not polled forever. A success
// or a partial failure is followed by the next one at the interval; a
// refresh that came before its list connected asked nothing, so the next
// one comes as soon as a first one would, and usage shows once it connects.
export function createMetricsTimer(options: MetricsTimerOptions) {
  let handle: unknown;
  let run = 0;

  const clear = () => {
    if (handle !== undefined) options.clock.clearTimeout(handle);
    handle = undefined;
  };

  const schedule = (mine: number, ms: number) => {
    handle = options.clock.setTimeout(() => {
      handle = undefined;
      void tick(mine);
    }, ms);
  };

  async function tick(mine: number) {
    let outcome: Outcome;
    try {
      outcome = await options.refresh();
    } catch {
      outcome = "failure";
    }
    if (mine !== run || outcome === "failure") return;
    const next = options.interval();
    if (next !== undefined) schedule(mine, outcome === "not-ready" ? FIRST_REFRESH_MS : next);
  }

  return {
    start() {
      clear();
      const mine = ++run;
      if (options.interval() !== undefined) schedule(mine, FIRST_REFRESH_MS);
    },
    stop() {
      clear();
      run++;
    },
  };
}
