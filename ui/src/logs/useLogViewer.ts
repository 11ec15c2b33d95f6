import { batch, createEffect, createMemo, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { abortWatcher, Channel, startLogStream } from "../command";
import { LogEntryStore } from "./entryStore";
import { CarriedPass, filterEntries, findFilter, findMatches, levelCounts, makeFilter, TextMatcher, type SearchSettings } from "./filter";
import type { Frames } from "./frameQueue";
import { ColourMap, namePrefix } from "./format";
import { changeNeedsRestart, LogStreamManager, type StreamDeps, type StreamsWanted } from "./streamManager";
import { LEVELS, type LogEntry, type LogLevel, type LogStreamEvent, type StreamTarget } from "./types";
import { containerUnion, initialContainers, storeContainers, viewerSettings, type ViewerPod, type ViewerSettings } from "./viewerSettings";

const TERM_DELAY_MS = 250;
const FIND_SETTLE_MS = 100;
const NO_LOGS_AFTER_MS = 5000;

export const podKey = (p: { context: string; namespace: string; name: string }) => [p.context, p.namespace ?? "", p.name].join("\0");

function nativeStreams(): Pick<StreamDeps, "start" | "abort"> {
  return {
    // Failures of either call reach the window's handler of unhandled rejections.
    start: (args, onEvent) => void startLogStream({ ...args, onEvent: new Channel<LogStreamEvent>(onEvent) }),
    abort: (id) => void abortWatcher({ id }),
  };
}

export interface LogViewerOptions {
  pods: Accessor<ViewerPod[]>;
  settings?: ViewerSettings;
  streams?: Pick<StreamDeps, "start" | "abort" | "timers" | "now">;
  random?: () => number;
  // When given, the store's changes reach the viewer's state once per frame.
  frames?: Frames;
}

// The state of one viewer: its streams, selection, filters and find.
export function useLogViewer(options: LogViewerOptions) {
  const settings = options.settings ?? viewerSettings();
  const store = new LogEntryStore();
  const [version, setVersion] = createSignal(0);
  const [statusTick, setStatusTick] = createSignal(0);
  const timers = options.streams?.timers ?? { setTimeout: (f: () => void, ms: number) => setTimeout(f, ms), clearTimeout: (h: unknown) => clearTimeout(h as number) };
  const manager = new LogStreamManager(store, {
    ...nativeStreams(),
    ...options.streams,
    onChange: () => setStatusTick((n) => n + 1),
  });
  const frames = options.frames;
  const unsubscribe = store.subscribe(
    frames ? () => frames.soon("log-store", () => setVersion(store.version)) : () => setVersion(store.version),
  );

  // Pods and containers chosen in the picker.
  const opening = untrack(options.pods);
  const [knownPods, setKnownPods] = createSignal(new Set(opening.map(podKey)));
  const [selectedPods, setSelectedPods] = createSignal(new Set(opening.map(podKey)));
  const union = createMemo(() => containerUnion(options.pods()));
  const [selectedContainers, setSelectedContainers] = createSignal(initialContainers(containerUnion(opening)));
  // Pods that come later are listed deselected.
  createEffect(
    on(options.pods, (pods) => {
      const known = untrack(knownPods);
      const fresh = pods.filter((p) => !known.has(podKey(p)));
      if (fresh.length > 0) setKnownPods(new Set([...known, ...fresh.map(podKey)]));
    }),
  );

  const [previous, setPrevious] = createSignal(false);
  const [paused, setPaused] = createSignal(false);
  const [levels, setLevels] = createSignal<ReadonlySet<LogLevel>>(new Set(LEVELS));
  const [termInput, setTermInput] = createSignal("");
  const [term, setTerm] = createSignal("");
  const colours = new ColourMap();
  colours.add(opening.map((p) => p.name));
  colours.add(containerUnion(opening).map((c) => c.name));

  const wanted = createMemo<StreamTarget[]>(() => {
    const pods = selectedPods();
    const containers = selectedContainers();
    const out: StreamTarget[] = [];
    for (const p of options.pods())
      if (pods.has(podKey(p)))
        for (const c of p.containers)
          if (containers.has(c.name)) out.push({ context: p.context, namespace: p.namespace ?? "", pod: p.name, container: c.name });
    return out;
  });

  // "No logs found" waits 5 s from the opening or the last restart.
  const [noLogsYet, setNoLogsYet] = createSignal(false);
  let noLogsTimer: unknown;
  const resetNoLogs = () => {
    setNoLogsYet(false);
    timers.clearTimeout(noLogsTimer);
    noLogsTimer = timers.setTimeout(() => setNoLogsYet(true), NO_LOGS_AFTER_MS);
  };

  const [prefixPods, setPrefixPods] = createSignal<string[]>([]);
  const podsOf = (targets: StreamTarget[]) => [...new Set(targets.map((t) => t.pod))];
  const clearAndRestart = (targets: StreamTarget[]) => {
    store.clear();
    setPrefixPods(podsOf(targets));
    manager.restart(targets);
  };

  let before: StreamsWanted | undefined;
  createEffect(() => {
    const next: StreamsWanted = { targets: wanted(), since: settings.since[0](), previous: previous() };
    untrack(() => {
      manager.since = next.since;
      manager.previous = next.previous;
      if (!before) {
        setPrefixPods(podsOf(next.targets));
        manager.open(next.targets);
        resetNoLogs();
      } else if (changeNeedsRestart(before, next)) {
        clearAndRestart(next.targets);
        resetNoLogs();
      } else {
        manager.sync(next.targets);
      }
      before = next;
    });
  });

  // A deselection in the picker clears the list and restarts every stream.
  function choose(pods: Set<string>, containers: Set<string>) {
    const dropsAny =
      [...untrack(selectedPods)].some((k) => !pods.has(k)) || [...untrack(selectedContainers)].some((c) => !containers.has(c));
    batch(() => {
      setSelectedPods(pods);
      if (containers !== untrack(selectedContainers)) {
        setSelectedContainers(containers);
        storeContainers(untrack(union), containers);
      }
    });
    if (dropsAny) {
      clearAndRestart(untrack(wanted));
      resetNoLogs();
    }
  }

  // The term applies a moment after the last keystroke.
  let termTimer: unknown;
  createEffect(
    on(termInput, (text) => {
      timers.clearTimeout(termTimer);
      termTimer = timers.setTimeout(() => setTerm(text), TERM_DELAY_MS);
    }, { defer: true }),
  );

  const search = createMemo<SearchSettings>(() => ({
    processor: settings.processor[0](),
    levels: levels(),
    term: term(),
    mode: settings.searchMode[0](),
    regex: settings.regex.value(),
    caseSensitive: settings.caseSensitive.value(),
  }));
  const matcher = new TextMatcher();
  const filter = createMemo(() => makeFilter(search()));
  // The passes below go on from where they were while the store only grew.
  const filtered = new CarriedPass<LogEntry[]>();
  const counted = new CarriedPass<ReturnType<typeof levelCounts>>();
  const found = new CarriedPass<number[]>();
  const shown = createMemo<LogEntry[]>(() => {
    version();
    return filterEntries(store.entries, filter(), matcher, filtered);
  }, [], { equals: false });
  const counts = createMemo(() => {
    version();
    return levelCounts(store.entries, store.levelCounts, filter(), matcher, counted);
  }, store.levelCounts, { equals: false });
  const shownLogs = new CarriedPass<{ n: number }>();
  const logCount = createMemo(() => shownLogs.run(shown(), filter(), () => ({ n: 0 }), (c, e) => void (e.kind === "log" && c.n++)).n);

  // Find: the match list settles a moment after its inputs stop changing.
  const settle = FIND_SETTLE_MS * (0.8 + 0.4 * (options.random ?? Math.random)());
  const [matches, setMatches] = createSignal<number[]>([], { equals: false });
  const [step, setStep] = createSignal<number | undefined>(undefined);
  const findTerm = createMemo(() => (settings.searchMode[0]() === "find" ? findFilter(search()) : undefined));
  let findTimer: unknown;
  createEffect(() => {
    const list = shown();
    const f = findTerm();
    const compute = () => setMatches(findMatches(list, f, matcher, found));
    timers.clearTimeout(findTimer);
    if (untrack(matches).length === 0) compute();
    else findTimer = timers.setTimeout(compute, settle);
  });
  // A new term, flag or mode starts the count again.
  createEffect(
    on([term, settings.regex.value, settings.caseSensitive.value, settings.searchMode[0]], () => setStep(undefined), { defer: true }),
  );


  onCleanup(() => {
    manager.dispose();
    unsubscribe();
    timers.clearTimeout(termTimer);
    timers.clearTimeout(findTimer);
    timers.clearTimeout(noLogsTimer);
  });

  const status = () => {
    statusTick();
    return manager.status();
  };

  return {
    settings,
    store,
    version,
    manager,
    status,
    colours,
    union,
    wanted,
    knownPods,
    selectedPods,
    selectedContainers,
    choose,
    previous,
    setPrevious,
    setSince: (seconds: number) =>
      batch(() => {
        settings.since[1](seconds);
        setPrevious(false);
      }),
    paused,
    pause: () => {
      manager.pause();
      setPaused(true);
    },
    resume: () => {
      manager.resume(untrack(wanted));
      setPaused(false);
    },
    levels,
    setLevels,
    termInput,
    setTermInput,
    term,
    search,
    shown,
    logCount,
    counts,
    matches,
    step,
    setStep,
    noLogsYet,
    rowPrefix: createMemo(() => namePrefix(prefixPods())),
    pickerPrefix: createMemo(() => namePrefix(options.pods().map((p) => p.name))),
    insertMark: () => store.append([{ kind: "mark", timestamp: new Date().toISOString() }]),
    clear: () => {
      store.clear();
      setPrefixPods(options.pods().filter((p) => untrack(selectedPods).has(podKey(p))).map((p) => p.name));
    },
    resetFilters: () =>
      batch(() => {
        setLevels(new Set(LEVELS));
        setTermInput("");
        setTerm("");
      }),
  };
}

export type LogViewerState = ReturnType<typeof useLogViewer>;
