// One viewer's work for the next animation frame, in one callback: every
// update first (however often each was asked for, it runs once), then the
// writes that must follow all of them, such as the scroll to the end, so the
// frame lays out once.
export interface Frames {
  soon(key: string, work: () => void): void;
  last(key: string, work: () => void): void;
}

interface FrameQueue extends Frames {
  dispose(): void;
}

// A failing piece of work is reported on its own; the others still run.
function attempt(work: () => void): void {
  try {
    work();
  } catch (e) {
    setTimeout(() => {
      throw e;
    });
  }
}

export function frameQueue(
  request: (run: () => void) => unknown = (run) => requestAnimationFrame(run),
  cancel: (handle: unknown) => void = (h) => cancelAnimationFrame(h as number),
): FrameQueue {
  let updates = new Map<string, () => void>();
  let lasts = new Map<string, () => void>();
  let handle: unknown;
  let running = false;
  const ask = () => {
    if (handle === undefined && !running) handle = request(run);
  };
  const run = () => {
    handle = undefined;
    running = true;
    try {
      // Updates asked for by updates run in this frame too.
      while (updates.size > 0) {
        const now = updates;
        updates = new Map();
        for (const work of now.values()) attempt(work);
      }
      const now = lasts;
      lasts = new Map();
      for (const work of now.values()) attempt(work);
    } finally {
      running = false;
      if (updates.size > 0 || lasts.size > 0) ask();
    }
  };
  return {
    soon(key, work) {
      updates.set(key, work);
      ask();
    },
    last(key, work) {
      lasts.set(key, work);
      ask();
    },
    dispose() {
      if (handle !== undefined) cancel(handle);
      handle = undefined;
      updates.clear();
      lasts.clear();
    },
  };
}
