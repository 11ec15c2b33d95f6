const POLL_INTERVAL_MS = 30;
// After input the next reads come sooner, at these delays: the shell's echo
// is usually queued within a few milliseconds of the write.
export const FOLLOW_UP_MS = [2, 4, 8, 16];
// An answer this long means more output is probably queued behind it: the
// next read starts at once.
export const STREAMING_ANSWER = 16 * 1024;
// Answers that may wait in the terminal's write queue: one being parsed while
// the next is read.
const MAX_UNPARSED = 2;

interface PollerOptions {
  read: () => Promise<string>;
  // Hands output to the terminal; a promise it returns settles once the
  // terminal can take more (output.ts: at once while little waits unparsed).
  // Reads wait for it, so output piles up on the native side, not in the page.
  write: (text: string) => unknown;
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

// Reads a session's output with one read outstanding at a time, so output
// stays in order. The next read starts an interval after the previous answer
// was taken in; sooner after input (kick), and at once after a long answer,
// while the terminal parses it, as long as no more than MAX_UNPARSED answers
// wait for the terminal.
export function createPoller(o: PollerOptions) {
  const schedule = o.schedule ?? ((fn, ms) => setTimeout(fn, ms));
  const cancel = o.cancel ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const interval = o.interval ?? POLL_INTERVAL_MS;
  let running = false;
  let reading = false;
  let unparsed = 0; // answers handed to the terminal and not yet parsed
  let streaming = false; // the last answer was long
  let again = false; // read again as soon as allowed
  let followUps = FOLLOW_UP_MS.length; // follow-up delays used since the last kick
  let timer: unknown;

  const unschedule = () => {
    if (timer !== undefined) cancel(timer);
    timer = undefined;
  };

  const proceed = () => {
    if (!running || reading || timer !== undefined) return;
    if (streaming || again) {
      if (unparsed < MAX_UNPARSED) read();
      return;
    }
    if (unparsed > 0) return;
    const ms = followUps < FOLLOW_UP_MS.length ? FOLLOW_UP_MS[followUps++] : interval;
    timer = schedule(() => {
      timer = undefined;
      read();
    }, ms);
  };

  // Output read after a stop is still written: the terminal outlives its poller.
  const take = (text: string) => {
    reading = false;
    streaming = text.length >= STREAMING_ANSWER;
    if (text) {
      unparsed++;
      new Promise<unknown>((resolve) => resolve(o.write(text)))
        .catch((e) => console.error("Failed writing terminal output", e))
        .finally(() => {
          unparsed--;
          proceed();
        });
    }
    proceed();
  };

  const failed = (e: unknown) => {
    reading = false;
    streaming = false;
    console.error("Failed reading terminal output", e);
    if (isSessionGone(e)) running = false;
    proceed();
  };

  const read = () => {
    if (!running || reading) return;
    reading = true;
    again = false;
    o.read().then(take, failed);
  };

  return {
    start() {
      if (running) return;
      running = true;
      if (reading) return;
      again = true;
      proceed();
    },
    stop() {
      running = false;
      unschedule();
    },
    // Input was written: its echo is read sooner than the interval.
    kick() {
      followUps = 0;
      if (!running) return;
      again = true;
      unschedule();
      proceed();
    },
    running: () => running,
  };
}
