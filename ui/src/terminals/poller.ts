export const POLL_INTERVAL_MS = 30;

export interface PollerOptions {
  read: () => Promise<string>;
  write: (text: string) => void;
  interval?: number;
  schedule?: (fn: () => void, ms: number) => unknown;
  cancel?: (handle: unknown) => void;
}

function messageOf(e: unknown): string {
  if (typeof e === "string") return e;
  if (typeof e === "object" && e !== null && "message" in e) return String((e as { message: unknown }).message);
  return "";
}

// A read the native side refuses because the session's output ended or it
// no longer knows the session: reading again cannot succeed.
export function isSessionGone(e: unknown): boolean {
  const m = messageOf(e);
  return m === "PTY session closed" || m.startsWith("Session not found: ");
}

// Reads a session's output with one read outstanding at a time: the next
// read starts an interval after the previous answer, so output stays in order.
export function createPoller(o: PollerOptions) {
  const schedule = o.schedule ?? ((fn, ms) => setTimeout(fn, ms));
  const cancel = o.cancel ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const interval = o.interval ?? POLL_INTERVAL_MS;
  let running = false;
  let reading = false;
  let timer: unknown;

  const next = () => {
    timer = undefined;
    if (!running || reading) return;
    reading = true;
    o.read()
      .then(
        (text) => {
          if (running && text) o.write(text);
        },
        (e) => {
          console.error("Failed reading terminal output", e);
          if (isSessionGone(e)) running = false;
        },
      )
      .finally(() => {
        reading = false;
        if (running) timer = schedule(next, interval);
      });
  };

  return {
    start() {
      if (running) return;
      running = true;
      if (!reading) next();
    },
    stop() {
      running = false;
      if (timer !== undefined) cancel(timer);
      timer = undefined;
    },
    running: () => running,
  };
}
