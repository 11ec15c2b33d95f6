import { createEffect, createMemo, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { abortWatcher, Channel, errorText, isCommandError, startWatcher } from "../command";
import { defaultWatchDeps, type WatchDeps } from "./deps";
import { METRICS_KINDS, metricsRefreshers, type ObjectMetricsRefresher } from "./metrics";
import { resourceCache, type ResourceCache } from "./resourceCache";
import { normalizeNamespace } from "./selectors";
import { onSignedIn, onStateReset } from "./signedIn";
import type { ContextStatus, ObjectRef, WatchedObject, WatchEvent } from "./types";
import { connectedStatus, erroredStatus } from "./watchStatus";
import type { MaybeAccessor } from "./useResourceList";

interface ResourceObjectOptions {
  labelSelector?: MaybeAccessor<string | undefined>;
  isSleeping?: Accessor<boolean>;
  refreshMetrics?: ObjectMetricsRefresher;
  deps?: Partial<WatchDeps>;
  cache?: ResourceCache;
}

const read = <T>(v: MaybeAccessor<T>): T => (typeof v === "function" ? (v as Accessor<T>)() : v);

// The watcher of one object, for a detail page. A failed start is not tried
// again by itself: a reconnect, a sign-in or a change of the object starts it.
export function useResourceObject(ref: Accessor<ObjectRef | undefined>, options: ResourceObjectOptions = {}) {
  const deps: WatchDeps = { ...defaultWatchDeps, ...options.deps };
  const cache = options.cache ?? resourceCache();
  const [resource, setResource] = createSignal<WatchedObject | undefined>(undefined, { equals: false });
  const [loading, setLoading] = createSignal(true);
  const [status, setStatus] = createSignal<ContextStatus | undefined>(undefined);
  let currentId: string | undefined;
  let channel: Channel<WatchEvent> | undefined;

  const awake = () => !(options.isSleeping?.() ?? false);
  const target = createMemo(
    () => {
      const r = ref();
      return r ? { ...r, labelSelector: read(options.labelSelector) ?? "" } : undefined;
    },
    undefined,
    { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) },
  );

  const markConnected = () => {
    if (!untrack(status)?.connected) setStatus(connectedStatus());
    setLoading(false);
  };

  function show(r: ObjectRef, object: WatchedObject) {
    const cached = cache.get(r);
    object.apiVersion ??= r.apiVersion;
    object.kind ??= r.kind;
    object.headers = { ...(cached?.headers ?? {}), context: r.context };
    cache.add(object);
    setResource(object);
  }

  function onEvent(id: string, r: ObjectRef, event: WatchEvent) {
    if (id !== currentId) return;
    if (event.action === "error") {
      setStatus(erroredStatus(event.code, event.message));
      setLoading(false);
      return;
    }
    markConnected();
    if (event.action === "applied") show(r, event.object);
    else if (event.action === "deleted") {
      cache.removeByName(r);
      setResource(undefined);
    } else if (event.action === "restarted" && event.objects.length > 0) show(r, event.objects[0]);
  }

  // Ends the current watcher; resolves when the native side has it.
  function abortCurrent(): Promise<void> {
    const id = currentId;
    currentId = undefined;
    channel?.close();
    channel = undefined;
    return id === undefined ? Promise.resolve() : abortWatcher({ id }).then(() => {}, () => {});
  }

  async function start(t: (ObjectRef & { labelSelector: string }) | undefined): Promise<void> {
    const previous = abortCurrent();
    if (!t) return previous;
    const id = deps.newId();
    currentId = id;
    await previous;
    if (currentId !== id) return;
    const { labelSelector, ...r } = t;
    const cached = cache.get(r);
    setResource(cached);
    setLoading(!cached);
    setStatus(undefined);
    const uid = cached?.metadata?.uid;
    const ch = new Channel<WatchEvent>((e) => onEvent(id, r, e));
    channel = ch;
    try {
      await startWatcher({
        id,
        apiVersion: r.apiVersion,
        kind: r.kind,
        uidMap: uid ? { [uid]: cached?.metadata?.resourceVersion ?? "" } : {},
        context: r.context,
        fieldSelector: r.name ? `metadata.name=${r.name}` : "",
        labelSelector,
        namespace: normalizeNamespace(r.namespace),
        onEvent: ch,
      });
    } catch (e) {
      ch.close();
      if (currentId !== id) return;
      if (isCommandError(e) && e.code === 404) setStatus(connectedStatus());
      else if (isCommandError(e)) setStatus(erroredStatus(e.code, e.message));
      else setStatus(erroredStatus(0, errorText(e)));
      setLoading(false);
    }
  }

  createEffect(
    on([awake, target], ([isAwake, t]) => {
      if (isAwake) void start(t);
      else void abortCurrent();
    }),
  );

  const restart = () => start(untrack(target));
  const stopSignedIn = onSignedIn((names) => {
    const t = untrack(target);
    if (untrack(awake) && t && untrack(status)?.error && names.includes(t.context)) void restart();
  });
  // The reset ended the watcher without a word; a sleeping page starts again when it wakes.
  const stopReset = onStateReset(() => {
    if (untrack(awake)) void restart();
  });
  onCleanup(() => {
    stopSignedIn();
    stopReset();
    void abortCurrent();
  });

  const refresher = options.refreshMetrics ?? metricsRefreshers.object;
  return {
    get resource() {
      return resource();
    },
    get loading() {
      return loading();
    },
    get status() {
      return status();
    },
    get refreshMetrics() {
      const r = ref();
      if (!r || !METRICS_KINDS.has(r.kind)) return undefined;
      return (metricsOptions?: unknown) => refresher({ ref: r, cache, show: (o) => show(r, o), connected: () => untrack(status)?.connected === true }, metricsOptions);
    },
    restart,
  };
}

