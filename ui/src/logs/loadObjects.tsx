import { createMemo, For, type JSX } from "solid-js";
import { createStore } from "solid-js/store";
import { resourceCache, useResourceObject } from "../watch";
import type { ObjectRef, WatchedObject } from "../watch/types";

// undefined while it loads, null when there is none.
type Loaded = WatchedObject | null | undefined;

function Loader(props: { target: ObjectRef; report: (o: Loaded) => void; isSleeping: () => boolean }) {
  const object = useResourceObject(() => props.target, { isSleeping: props.isSleeping });
  createMemo(() => {
    if (object.resource) return props.report(object.resource);
    if (object.status?.error) return props.report(null);
    // The first message ends the loading just before it shows the object.
    if (!object.loading) queueMicrotask(() => props.report(object.resource ?? null));
  });
  return null;
}

// The objects of the refs: from the window's cache, else read from the
// cluster (a page opened in a new window or again has an empty cache).
export function loadObjects(refs: ObjectRef[], isSleeping: () => boolean): { objects: Loaded[]; loaders: () => JSX.Element } {
  const cache = resourceCache();
  const [objects, setObjects] = createStore<Loaded[]>(refs.map((r) => cache.get(r)));
  const missing = refs.map((r, i) => ({ r, i })).filter(({ i }) => objects[i] === undefined);
  return {
    objects,
    loaders: () => (
      <For each={missing}>{({ r, i }) => <Loader target={r} isSleeping={isSleeping} report={(o) => setObjects(i, () => o)} />}</For>
    ),
  };
}
