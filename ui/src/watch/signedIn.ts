import { listen, type UnlistenFn } from "../ipc";

const SIGNED_IN_EVENT = "tessaryn:signed-in";
// The native state was reset (every watcher ended); the sign-in offers are forgotten too.
export const RESET_EVENT = "tessaryn:reset";

// One subscription to an event for the whole window, fanned out to every
// subscriber; it is dropped when the last subscriber leaves.
function sharedListener<T>(event: string) {
  const subscribers = new Set<(payload: T) => void>();
  let unlisten: Promise<UnlistenFn | undefined> | undefined;
  return (subscriber: (payload: T) => void): (() => void) => {
    subscribers.add(subscriber);
    unlisten ??= listen<T>(event, ({ payload }) => {
      for (const s of [...subscribers]) {
        try {
          s(payload);
        } catch (e) {
          queueMicrotask(() => {
            throw e;
          });
        }
      }
    }).catch(() => undefined);
    return () => {
      if (!subscribers.delete(subscriber) || subscribers.size > 0 || !unlisten) return;
      const done = unlisten;
      unlisten = undefined;
      void done.then((stop) => stop?.());
    };
  };
}

// The contexts that were signed in again.
export const onSignedIn = sharedListener<string[]>(SIGNED_IN_EVENT);

// The native state was reset: every watcher of every window has ended.
export const onStateReset = sharedListener<unknown>(RESET_EVENT);
