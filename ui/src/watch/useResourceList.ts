import { batch, createEffect, createMemo, on, onCleanup, untrack, type Accessor } from "solid-js";
import { abortWatcher, AUTHENTICATION_FAILED, Channel, errorText, isCommandError, startWatcher } from "../command";
import { initialSortOf, type ColumnsDef } from "./columns";
import { createChangeQueue } from "./changeQueue";
import { between, defaultWatchDeps, RETRY_MS, SIGN_IN_RETRY_MS, type WatchDeps } from "./deps";
import { timedFlush } from "./flushTiming";
import { METRICS_KINDS, metricsRefreshers, type ListMetricsRefresher } from "./metrics";
import { resourceCache, type ResourceCache } from "./resourceCache";
import { createRowStore } from "./rowStore";
import { fieldSelectorText, labelSelectorText, watchedNamespaces } from "./selectors";
import { onSignedIn, onStateReset } from "./signedIn";
import type { FieldSelectorTerm, LabelSelector, ObjectRef, Row, SortOrder, WatchEvent } from "./types";
import { watchEventHandler } from "./watchEvents";
import { createWatchStatus } from "./watchStatus";

export type MaybeAccessor<T> = T | Accessor<T>;

export interface ResourceListOptions {
  contexts: Accessor<string[]>;
  // Empty: every namespace.
  namespaces: Accessor<string[]>;
  labelSelector?: MaybeAccessor<LabelSelector | undefined>;
  fieldSelector?: MaybeAccessor<FieldSelectorTerm[] | undefined>;
  customFilter?: (row: Row) => boolean;
  initialSort?: SortOrder;
  // The explorer tab's sleep (TabViewProps.isSleeping): a sleeping list stops watching and keeps its rows.
  isSleeping?: Accessor<boolean>;
  refreshMetrics?: ListMetricsRefresher;
  deps?: Partial<WatchDeps>;
  cache?: ResourceCache;
}

interface StartInput {
  contexts: string[];
  namespaces: string[];
  labelSelector?: LabelSelector;
  fieldSelector?: FieldSelectorTerm[];
}

interface Pair {
  context: string;
  namespace: string;
}

// One entry of the running set: a pair's watcher under its id.
interface Running {
  pair: Pair;
  generation: number;
  selectors: { labelSelector: string; fieldSelector: string };
  channel?: Channel<WatchEvent>;
  waiting: boolean;
  wake: () => void;
}

const read = <T>(v: MaybeAccessor<T>): T => (typeof v === "function" ? (v as Accessor<T>)() : v);

function uidMapOf(rows: readonly Row[], pair: Pair): Record<string, string> {
  const map: Record<string, string> = {};
  for (const r of rows) if (r.context === pair.context && (pair.namespace === "" || r.namespace === pair.namespace)) map[r.uid] = r.resourceVersion;
  return map;
}

export function useResourceList(apiVersion: string, kind: string, columnsDef: ColumnsDef, options: ResourceListOptions) {
  const deps: WatchDeps = { ...defaultWatchDeps, ...options.deps };
  const cache = options.cache ?? resourceCache();
  const accepts = (row: Row) => options.customFilter?.(row) ?? true;
  const store = createRowStore(initialSortOf(columnsDef, options.initialSort));
  const status = createWatchStatus();
  const running = new Map<string, Running>();
  let generation = 0;
  let subscriberId = "";
  let current: StartInput = { contexts: [], namespaces: [] };

  const awake = () => !(options.isSleeping?.() ?? false);

  // Changes wait here for the next flush.
  const queue = createChangeQueue(deps.clock, (inserts, remove, upsert) => {
    const insert = [...inserts.values()].flat();
    timedFlush({ kind, changes: insert.length + remove.length + upsert.length }, () =>
      batch(() => {
        for (const context of inserts.keys()) status.connected(context);
        store.applyChanges({ insert, remove, upsert });
      }),
    );
  });
  const onWatchEvent = watchEventHandler({ apiVersion, kind, cache, queue, status, accepts });

  function abort(id: string): Promise<void> {
    return abortWatcher({ id }).then(
      () => {},
      () => {},
    );
  }

  // Every id of the list goes, also those whose watcher has ended by itself.
  async function abortAll(): Promise<void> {
    const entries = [...running];
    running.clear();
    for (const [, entry] of entries) {
      entry.channel?.close();
      entry.wake();
    }
    await Promise.all(entries.map(([id]) => abort(id)));
  }

  function onEvent(id: string, context: string, event: WatchEvent) {
    if (running.has(id)) onWatchEvent(context, event);
  }

  function waitOrWake(entry: Running, ms: number): Promise<void> {
    return new Promise((resolve) => {
      const handle = deps.clock.setTimeout(() => entry.wake(), ms);
      entry.waiting = true;
      entry.wake = () => {
        deps.clock.clearTimeout(handle);
        entry.waiting = false;
        entry.wake = () => {};
        resolve();
      };
    });
  }

  async function runPair(pair: Pair, uidMap: Record<string, string>, gen: number, selectors: Running["selectors"]): Promise<void> {
    const id = deps.newId();
    const entry: Running = { pair, generation: gen, selectors, waiting: false, wake: () => {} };
    running.set(id, entry);
    while (running.get(id) === entry) {
      const channel = new Channel<WatchEvent>((e) => onEvent(id, pair.context, e));
      entry.channel = channel;
      try {
        await startWatcher({ id, apiVersion, kind, context: pair.context, uidMap, ...selectors, namespace: pair.namespace, onEvent: channel });
        return;
      } catch (e) {
        channel.close();
        if (running.get(id) !== entry) return;
        let delay = between(deps.random, RETRY_MS);
        if (isCommandError(e)) {
          // The kind is not served there: the list simply stays empty.
          if (e.code === 404) return status.connected(pair.context);
          status.errored(pair.context, e.code, e.message);
          if (e.code === 401 || e.code === 403) return;
          if (e.code === AUTHENTICATION_FAILED) delay = between(deps.random, SIGN_IN_RETRY_MS);
        } else status.errored(pair.context, 0, errorText(e));
        await waitOrWake(entry, delay);
      }
    }
  }

  // One pair again, with the uids of the rows the list now holds.
  async function restartPair(id: string): Promise<void> {
    const entry = running.get(id);
    if (!entry) return;
    running.delete(id);
    entry.channel?.close();
    entry.wake();
    await abort(id);
    if (entry.generation !== generation) return;
    await runPair(entry.pair, uidMapOf(untrack(() => store.state.rows), entry.pair), entry.generation, entry.selectors);
  }

  async function start(input: StartInput): Promise<void> {
    const gen = ++generation;
    current = input;
    const contexts = [...new Set(input.contexts)];
    if (contexts.length === 0) return abortAll();
    const namespaces = watchedNamespaces(input.namespaces);
    const found =
      namespaces.length === 0
        ? new Map(contexts.map((c) => [c, [] as Row[]]))
        : cache.query({
            contexts,
            namespaces: input.namespaces.length === 0 ? [] : namespaces,
            apiVersion,
            kind,
            labelSelector: input.labelSelector,
            fieldSelector: input.fieldSelector,
            customFilter: options.customFilter,
          });
    await abortAll();
    if (gen !== generation) return;
    subscriberId = deps.newId();
    queue.drop();
    const rows = [...found.values()].flat();
    batch(() => {
      store.reset();
      if (rows.length > 0) store.applyChanges({ insert: rows });
      status.reset(contexts, rows.length === 0);
      // Nothing to watch in a context counts as connected to it.
      if (namespaces.length === 0) for (const c of contexts) status.connected(c);
    });
    const selectors = { labelSelector: labelSelectorText(input.labelSelector), fieldSelector: fieldSelectorText(input.fieldSelector) };
    const pairs = contexts.flatMap((context) => namespaces.map((namespace) => ({ context, namespace })));
    await Promise.all(pairs.map((pair) => runPair(pair, uidMapOf(found.get(pair.context) ?? [], pair), gen, selectors)));
  }

  function stop() {
    generation++;
    void abortAll();
  }

  const inputs = createMemo(
    (): StartInput => ({
      contexts: [...options.contexts()],
      namespaces: [...options.namespaces()],
      labelSelector: read(options.labelSelector),
      fieldSelector: read(options.fieldSelector),
    }),
    undefined,
    { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) },
  );

  createEffect(
    on([awake, inputs], ([isAwake, input]) => {
      if (isAwake) void start(input);
      else stop();
    }),
  );

  const restart = () => start(untrack(inputs));

  const stopSignedIn = onSignedIn((names) => {
    if (!untrack(awake)) return;
    for (const [id, entry] of [...running]) {
      if (!names.includes(entry.pair.context)) continue;
      if (entry.waiting) entry.wake();
      else if (status.status.perContext[entry.pair.context]?.error) void restartPair(id);
    }
  });
  // The reset ended every watcher without a word; a sleeping list starts again when it wakes.
  const stopReset = onStateReset(() => {
    if (untrack(awake)) void restart();
  });

  onCleanup(() => {
    stopSignedIn();
    stopReset();
    queue.drop();
    stop();
  });

  function updateExtra(changes: { ref: ObjectRef; extra: Record<string, unknown> }[]): void {
    const rows: Row[] = [];
    for (const { ref, extra } of changes) {
      const object = cache.get(ref);
      if (!object) continue;
      const headers = object.headers ?? { context: ref.context };
      object.headers = { ...headers, extra: { ...headers.extra, ...extra } };
      const row = cache.add(object);
      if (accepts(row)) rows.push(row);
    }
    if (rows.length > 0) store.applyChanges({ upsert: rows, force: true });
  }

  const refresher = options.refreshMetrics ?? metricsRefreshers.list;
  return {
    state: store.state,
    // The rows' reads by key and place, and their change notices.
    rowStore: store,
    changeSort: (by: string) => store.sort(by),
    status: status.status,
    updateExtra,
    restart,
    ...(METRICS_KINDS.has(kind)
      ? {
          refreshMetrics: (metricsOptions?: unknown) =>
            refresher({ apiVersion, kind, subscriberId, contexts: current.contexts, namespaces: current.namespaces, columnsDef, cache, rows: store, connected: (c) => status.status.perContext[c]?.connected === true }, metricsOptions),
        }
      : {}),
  };
}

export type ResourceList = ReturnType<typeof useResourceList>;
