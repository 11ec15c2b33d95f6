import { DateTime } from "luxon";
import { createSignal, getOwner, onCleanup, type Accessor } from "solid-js";

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

// "3d 4h", "5h", "12m", "40s"; a time in the future is "0s".
export function formatAge(ms: number): string {
  if (!(ms > 0)) return "0s";
  const d = Math.floor(ms / DAY);
  const h = Math.floor((ms % DAY) / HOUR);
  const m = Math.floor((ms % HOUR) / MINUTE);
  if (d >= 1) return h > 0 ? `${d}d ${h}h` : `${d}d`;
  if (h >= 1) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  if (m >= 1) return `${m}m`;
  return `${Math.floor(ms / SECOND)}s`;
}

// Young ages count seconds, older ones minutes.
export function agePeriod(ms: number): number {
  return ms < MINUTE ? SECOND : MINUTE;
}

interface AgeTooltip {
  date: string;
  local: string;
  utc: string;
}

export function ageTooltip(timestamp: string, zone?: string): AgeTooltip | undefined {
  const t = DateTime.fromISO(timestamp, { setZone: false });
  if (!t.isValid) return undefined;
  const local = zone ? t.setZone(zone) : t.toLocal();
  return {
    date: local.setLocale("en-US").toFormat("cccc, LLLL d, yyyy"),
    local: local.toFormat("HH:mm:ss"),
    utc: t.toUTC().toFormat("HH:mm:ss"),
  };
}

// One timer per period for every cell of the window, running while some cell uses it.
interface Ticker {
  now: Accessor<number>;
  users: number;
  start: () => void;
  stop: () => void;
  running: () => boolean;
}

const tickers = new Map<number, Ticker>();

function tickerOf(period: number): Ticker {
  const known = tickers.get(period);
  if (known) return known;
  const [now, setNow] = createSignal(Date.now());
  let timer: ReturnType<typeof setInterval> | undefined;
  const ticker: Ticker = {
    now,
    users: 0,
    start() {
      setNow(Date.now());
      timer = setInterval(() => setNow(Date.now()), period);
    },
    stop() {
      clearInterval(timer);
      timer = undefined;
    },
    running: () => timer !== undefined,
  };
  tickers.set(period, ticker);
  return ticker;
}

// The current time, refreshed every `period` ms while the calling scope lives.
export function useTicker(period: number): Accessor<number> {
  const t = tickerOf(period);
  if (t.users++ === 0) t.start();
  if (getOwner())
    onCleanup(() => {
      if (--t.users === 0) t.stop();
    });
  return t.now;
}

// For tests: whether a period's timer runs.
export function tickerRunning(period: number): boolean {
  return tickers.get(period)?.running() ?? false;
}
