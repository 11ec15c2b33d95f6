// For tests: the failure that the next queued microtask throws, caught
// instead of reaching the window's error handler.
export function nextRethrown(): Promise<unknown> {
  return new Promise<unknown>((resolve) => {
    const original = globalThis.queueMicrotask;
    globalThis.queueMicrotask = (fn) => {
      globalThis.queueMicrotask = original;
      try {
        fn();
      } catch (e) {
        resolve(e);
      }
    };
  });
}
