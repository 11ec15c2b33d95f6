import { createStore, unwrap } from "solid-js/store";
import type { ContextStatus, WatchStatus } from "./types";

export const connectedStatus = (): ContextStatus => ({ connected: true, error: false, code: 0, message: "" });
export const erroredStatus = (code: number, message: string): ContextStatus => ({ connected: false, error: true, code, message });

// The status of one list watcher; the counts follow every change.
export function createWatchStatus() {
  const [status, setStatus] = createStore<WatchStatus>({ loading: true, connectedCount: 0, erroredCount: 0, perContext: {} });
  let watched = 0;

  function set(context: string, value: ContextStatus) {
    const before = unwrap(status).perContext[context];
    if (before && before.connected === value.connected && before.error === value.error && before.code === value.code && before.message === value.message) return;
    const perContext = { ...unwrap(status).perContext, [context]: value };
    const states = Object.values(perContext);
    const connectedCount = states.filter((s) => s?.connected).length;
    const erroredCount = states.filter((s) => s?.error).length;
    setStatus({ perContext, connectedCount, erroredCount, loading: connectedCount + erroredCount < watched });
  }

  return {
    status,
    // Every context connecting again.
    reset(contexts: readonly string[], loading: boolean) {
      watched = contexts.length;
      setStatus({ loading, connectedCount: 0, erroredCount: 0, perContext: Object.fromEntries(contexts.map((c) => [c, undefined])) });
    },
    connected: (context: string) => set(context, connectedStatus()),
    errored: (context: string, code: number, message: string) => set(context, erroredStatus(code, message)),
  };
}
