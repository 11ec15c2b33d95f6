const POLL_INTERVAL_MS = 30;
// After input the next reads come sooner, at these delays: the shell's echo
// is usually queued within a few milliseconds of the write.
export const FOLLOW_UP_MS = [2, 4, 8, 16];
// An answer this long means more output is probably queued behind it: the
// next read starts at once. It is about what a pseudo-terminal passes on at a
// time: a program that printed that much since the last read is most likely
// still printing (the first answer of a long output is often a few times
// that, read as the program starts), while an echo or a prompt is a few bytes.
export const STREAMING_ANSWER = 4 * 1024;
// An answer this long took the transport a while to carry (a megabyte takes
// a page's socket about 20 ms): the output queued behind it is asked for
// before it arrives, with a second read, so that the next answer is already
// on its way while the terminal parses this one. The native side answers
// reads in the order it drains the output, so the order they arrive in is the
// output's.
export const CARRIED_ANSWER = 128 * 1024;
// Answers that may wait in the terminal's write queue: one being parsed while
// the next is read.
const MAX_UNPARSED = 2;

// An answer: text or bytes, measured by its length.
interface PollerOptions<T extends { length: number }> {
  read: () => Promise<T>;
  // Hands output to the terminal; a promise it returns settles once the
  // terminal can take more (output.ts: at once while little waits unparsed).
  // Reads wait for it, so output piles up on the native side, not in the page.
  write: (text: T) => unknown;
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

// Reads a session's output with one read outstanding at a time, two while
// answers come as long as CARRIED_ANSWER; answers are written in the order
// they arrive. The next read starts an interval after the previous answer
// was taken in; sooner after input (kick), and at once after a long answer,
// while the terminal parses it, as long as no more than MAX_UNPARSED answers
// wait for the terminal.
export function createPoller<T extends { length: number }>(o: PollerOptions<T>) {
  const schedule = o.schedule ?? ((fn, ms) => setTimeout(fn, ms));
  const cancel = o.cancel ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const interval = o.interval ?? POLL_INTERVAL_MS;
  let running = false;
  let reading = 0; // reads outstanding
  let unparsed = 0; // answers handed to the terminal and not yet parsed
  let streaming = false; // the last answer was long
  let carried = false; // ... and long enough for two reads at a time
  let again = false; // read again as soon as allowed
  let followUps = FOLLOW_UP_MS.length; // follow-up delays used since the last kick
  let timer: unknown;

  const unschedule = () => {
    if (timer !== undefined) cancel(timer);
    timer = undefined;
  };

  const proceed = () => {
    if (!running || timer !== undefined) return;
    if (carried) {
      while (reading < 2 && unparsed < MAX_UNPARSED) read();
      return;
    }
    if (reading) return;
    if (streaming || again) {
      if (unparsed < MAX_UNPARSED) read();
      return;
    }
    if (unparsed > 0) return;
    const ms = followUps < FOLLOW_UP_MS.length ? FOLLOW_UP_MS[followUps++] : interval;
    timer = schedule(() => {
      timer = undefined;
      if (!reading) read();
    }, ms);
  };

  // Output read after a stop is still written: the terminal outlives its poller.
  const take = (text: T) => {
    reading--;
    streaming = text.length >= STREAMING_ANSWER;
    carried = text.length >= CARRIED_ANSWER;
    if (text.length) {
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
    reading--;
    streaming = false;
    carried = false;
    console.error("Failed reading terminal output", e);
    if (isSessionGone(e)) running = false;
    proceed();
  };

  const read = () => {
    if (!running) return;
    reading++;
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
