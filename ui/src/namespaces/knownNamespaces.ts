import { createEffect, createMemo, type Accessor } from "solid-js";
import { diskCache, type DiskCache } from "../state/diskCache";
import { keys, readJsonOrRemove } from "../state/keys";
import { identityConverter, registerRowConverter, rowConverter } from "../watch/converters";
import { useResourceList } from "../watch/useResourceList";

const NAME_ONLY = { name: { title: "Name" } };

function cache(): DiskCache | undefined {
  try {
    return diskCache();
  } catch {
    return undefined;
  }
}

// The stored names of one context; a list that does not read as one is removed.
function storedNamespaces(context: string, c: DiskCache | undefined = cache()): string[] {
  if (!c) return [];
  const v = readJsonOrRemove<unknown>(c, keys.contextNamespaces(context));
  if (v === undefined) return [];
  if (!Array.isArray(v)) {
    void c.removeItem(keys.contextNamespaces(context));
    return [];
  }
  return v.filter((n): n is string => typeof n === "string" && n !== "");
}

// The namespaces of the selected contexts: watched where a context answered,
// else what that context held last time.
export function createKnownNamespaces(contexts: Accessor<string[]>, isSleeping?: Accessor<boolean>) {
  // The Namespace list registers its own rows; names are all this needs.
  try {
    rowConverter("v1", "Namespace");
  } catch {
    registerRowConverter("v1", "Namespace", identityConverter);
  }
  const list = useResourceList("v1", "Namespace", NAME_ONLY, { contexts, namespaces: () => [], isSleeping });
  const loaded = (context: string) => {
    const s = list.status.perContext[context];
    return !!s && s.connected && !s.error;
  };
  const byContext = createMemo(() => {
    const watched = new Map<string, Set<string>>();
    for (const row of list.state.rows) {
      if (!watched.has(row.context)) watched.set(row.context, new Set());
      watched.get(row.context)!.add(row.name);
    }
    return contexts().map((context) => ({
      context,
      loaded: loaded(context),
      names: loaded(context) ? [...(watched.get(context) ?? [])].sort() : storedNamespaces(context),
    }));
  });
  // Each answered context's names are kept for the next start.
  createEffect(() => {
    const c = cache();
    if (list.status.loading || !c) return;
    for (const entry of byContext()) if (entry.loaded) void c.setItem(keys.contextNamespaces(entry.context), JSON.stringify(entry.names)).catch(() => {});
  });
  const names = createMemo(() => [...new Set(byContext().flatMap((e) => e.names))].sort());
  return {
    names,
    loading: () => list.status.loading,
    // Known once the watch answered or something was stored.
    available: () => !list.status.loading || names().length > 0,
  };
}

export function storeCurrentNamespaces(contexts: string[], namespaces: string[]): void {
  const c = cache();
  if (!c) return;
  for (const context of contexts) void c.setItem(keys.contextCurrentNamespaces(context), JSON.stringify(namespaces)).catch(() => {});
}
