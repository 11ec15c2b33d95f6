import type { DiskCache } from "../state/diskCache";
import { keys, readConnectedContexts } from "../state/keys";
import { defaultTabPath } from "../routes/tabPath";
import type { ContextEntry } from "./list";

export const TAG_PREFIX = "tag:";

interface Connection {
  contexts: string[];
  namespaces: string[];
  // The explorer address: the names joined by "," as one encoded segment.
  url: string;
  tabPath: string;
}

export class CommaInNameError extends Error {
  constructor(readonly names: string[]) {
    super(`A context name holding "," cannot be connected: ${names.join(", ")}`);
  }
}

// Every listed context that is selected by name or carries a selected tag, in list order.
export function chosenContexts(selection: string[], contexts: ContextEntry[]): ContextEntry[] {
  const names = new Set(selection.filter((s) => !s.startsWith(TAG_PREFIX)));
  const tags = new Set(selection.filter((s) => s.startsWith(TAG_PREFIX)).map((s) => s.slice(TAG_PREFIX.length)));
  return contexts.filter((c) => names.has(c.name) || (c.extension?.tags ?? []).some((t) => tags.has(t)));
}

// The stored namespaces of the first context when they read as a list of texts
// (anything else is removed), else each context's own or "default".
function connectNamespaces(chosen: ContextEntry[], cache: DiskCache): string[] {
  const key = keys.contextCurrentNamespaces(chosen[0].name);
  const raw = cache.getItem(key);
  if (raw !== undefined) {
    try {
      const stored: unknown = JSON.parse(raw);
      if (Array.isArray(stored) && stored.every((n) => typeof n === "string")) return stored;
    } catch {
      // unreadable: removed below
    }
    void cache.removeItem(key);
  }
  return [...new Set(chosen.map((c) => c.namespace || "default"))];
}

// Where connecting the chosen contexts leads; undefined when nothing is chosen.
// A name with "," would split into other contexts on the way back, so it is refused.
export function connection(chosen: ContextEntry[], cache: DiskCache, initialView?: string | null): Connection | undefined {
  if (chosen.length === 0) return undefined;
  const names = chosen.map((c) => c.name);
  const commas = names.filter((n) => n.includes(","));
  if (commas.length > 0) throw new CommaInNameError(commas);
  return {
    contexts: names,
    namespaces: connectNamespaces(chosen, cache),
    url: `/explore/${encodeURIComponent(names.join(","))}`,
    tabPath: defaultTabPath(initialView),
  };
}

// The stored connected contexts that are still listed, in their stored order.
export function reconnectContexts(cache: DiskCache, contexts: ContextEntry[]): ContextEntry[] {
  const byName = new Map(contexts.map((c) => [c.name, c]));
  return readConnectedContexts(cache)
    .map((n) => byName.get(n))
    .filter((c): c is ContextEntry => c !== undefined);
}

export function shouldReconnect(search: string, startupBehaviour: string | undefined): boolean {
  if (new URLSearchParams(search).get("skipAutoReconnect")) return false;
  return (startupBehaviour ?? "PreviousContext") === "PreviousContext";
}
