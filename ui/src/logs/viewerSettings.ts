import { keys, localKeys } from "../state/keys";
import { persistedToggle, persistedValue } from "../state/persisted";
import type { TextStorage } from "../state/diskCache";
import type { Processor, SearchMode } from "./filter";
import type { TimestampFormat } from "./format";

interface ViewerContainer {
  name: string;
  type: "init" | "container";
}

export interface ViewerPod {
  context: string;
  namespace: string;
  name: string;
  containers: ViewerContainer[];
}

// The settings a viewer keeps in the disk cache.
export function viewerSettings(storage?: TextStorage) {
  return {
    processor: persistedValue<Processor>(keys.logViewerProcessor, "structured", storage),
    timestamp: persistedValue<TimestampFormat>(keys.logViewerTimestamp, "utc", storage),
    lineWrap: persistedToggle(keys.logViewerLineWrap, true, storage),
    histogram: persistedToggle(keys.logViewerHistogram, true, storage),
    searchMode: persistedValue<SearchMode>(keys.logViewerSearchMode, "find", storage),
    regex: persistedToggle(keys.logViewerRegex, false, storage),
    caseSensitive: persistedToggle(keys.logViewerCaseSensitive, false, storage),
    since: persistedValue<number>(keys.logViewerSince, 300, storage),
  };
}
export type ViewerSettings = ReturnType<typeof viewerSettings>;

// Every container name of the pods, first appearance first, init containers first.
export function containerUnion(pods: ViewerPod[]): ViewerContainer[] {
  const seen = new Map<string, ViewerContainer>();
  for (const type of ["init", "container"] as const)
    for (const p of pods) for (const c of p.containers) if (c.type === type && !seen.has(c.name)) seen.set(c.name, c);
  return [...seen.values()];
}

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

function readShown(storage: Storage | undefined): Record<string, unknown> {
  try {
    const v = JSON.parse(storage?.getItem(localKeys.logViewerContainers) ?? "{}");
    return v !== null && typeof v === "object" && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

function defaultStorage(): Storage | undefined {
  try {
    return localStorage;
  } catch {
    return undefined;
  }
}

// The containers shown at opening: a single one always; else the stored
// choice, and otherwise every regular container but no init container.
export function initialContainers(union: ViewerContainer[], storage: Storage | undefined = defaultStorage()): Set<string> {
  if (union.length === 1) return new Set([union[0].name]);
  const stored = readShown(storage);
  return new Set(
    union.filter((c) => (typeof stored[c.name] === "boolean" ? stored[c.name] : c.type === "container")).map((c) => c.name),
  );
}

export function storeContainers(union: ViewerContainer[], selected: Set<string>, storage: Storage | undefined = defaultStorage()): void {
  try {
    const stored = readShown(storage);
    for (const c of union) stored[c.name] = selected.has(c.name);
    storage?.setItem(localKeys.logViewerContainers, JSON.stringify(stored));
  } catch {
    // a storage that refuses the write keeps the previous choice
  }
}

const MONO_STACK = "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Liberation Mono', monospace";

export function logFont(family: string | undefined, size: number | undefined, rootSize: number): { family: string; px: number } {
  const f = family ?? "JetBrains Mono";
  return {
    family: f === "" || f === "monospace" ? MONO_STACK : `'${f}', monospace`,
    px: (size ?? 12) + rootSize - 16,
  };
}

export const SINCE_CHOICES: { label: string; short: string; seconds: number }[] = [
  { label: "Live Tail", short: "Tail", seconds: 0 },
  ...(
    [
      ["5m", 300],
      ["10m", 600],
      ["30m", 1800],
      ["1h", 3600],
      ["2h", 7200],
      ["6h", 21600],
      ["24h", 86400],
      ["7d", 604800],
      ["30d", 2592000],
    ] as const
  ).map(([label, seconds]) => ({ label, short: label, seconds })),
  { label: "All Logs", short: "All", seconds: -1 },
];

export function sinceLabel(since: number, previous: boolean): string {
  if (previous) return "Previous";
  return SINCE_CHOICES.find((c) => c.seconds === since)?.short ?? "Tail";
}
