import type { createChangeQueue } from "./changeQueue";
import type { ResourceCache } from "./resourceCache";
import type { ObjectRef, Row, WatchedObject, WatchEvent } from "./types";
import type { createWatchStatus } from "./watchStatus";

interface EventTarget {
  apiVersion: string;
  kind: string;
  cache: ResourceCache;
  queue: ReturnType<typeof createChangeQueue>;
  status: ReturnType<typeof createWatchStatus>;
  // Whether the list's own filter takes the row.
  accepts: (row: Row) => boolean;
}

// What one watcher's events do to a list: each object goes into the cache,
// and the rows it gives or takes wait in the list's queue; the context's
// status follows.
export function watchEventHandler(t: EventTarget): (context: string, event: WatchEvent) => void {
  const { apiVersion, kind, cache, queue, status, accepts } = t;

  function added(context: string, object: WatchedObject, headers: WatchedObject["headers"]): Row {
    object.apiVersion ??= apiVersion;
    object.kind ??= kind;
    object.headers = { ...headers, context };
    return cache.add(object);
  }

  function applied(context: string, object: WatchedObject) {
    const ref: ObjectRef = { context, apiVersion, kind, namespace: object.metadata?.namespace ?? "", name: object.metadata?.name ?? "" };
    const cached = cache.get(ref);
    let headers: WatchedObject["headers"] = { context };
    if (cached && (cached.metadata?.uid ?? "") !== (object.metadata?.uid ?? "")) {
      const old = cache.removeByName(ref);
      if (old) queue.remove(old);
    } else if (cached?.headers) headers = cached.headers;
    const row = added(context, object, headers);
    // A row the filter no longer takes leaves the list.
    if (accepts(row)) queue.upsert(row);
    else queue.remove(row);
  }

  return (context, event) => {
    switch (event.action) {
      case "error":
        if (event.code === 404) status.connected(context);
        else status.errored(context, event.code, event.message);
        return;
      case "connected":
        status.connected(context);
        return;
      case "applied":
        status.connected(context);
        applied(context, event.object);
        return;
      case "deleted": {
        status.connected(context);
        const row =
          event.name && event.namespace !== undefined && event.namespace !== null
            ? cache.removeByName({ context, apiVersion, kind, namespace: event.namespace, name: event.name })
            : cache.removeByUID(context, apiVersion, kind, event.uid);
        if (row) queue.remove(row);
        return;
      }
      case "restarted":
        queue.insert(context, event.objects.map((o) => added(context, o, { context })).filter(accepts));
        return;
    }
  };
}
