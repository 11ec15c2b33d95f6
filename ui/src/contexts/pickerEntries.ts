import fuzzysort from "fuzzysort";
import { TAG_PREFIX } from "./connect";
import { tagGroups, type ContextEntry } from "./list";

// The picker's cards: one per tag, with the contexts tagged so, then one per context.
export interface Entry {
  id: string;
  tag?: string;
  context?: ContextEntry;
  members: ContextEntry[];
}

// The search over name and cluster, best match first; an empty search keeps the list.
export function searchContexts(contexts: ContextEntry[], search: string): ContextEntry[] {
  const text = search.trim().toLowerCase();
  if (text === "") return contexts;
  return fuzzysort.go(text, contexts, { keys: ["name", "cluster"], threshold: 0, limit: 0 }).map((r) => r.obj);
}

export function pickerEntries(shown: ContextEntry[]): Entry[] {
  return [
    ...tagGroups(shown).map((g) => ({ id: `${TAG_PREFIX}${g.tag}`, tag: g.tag, members: g.contexts })),
    ...shown.map((c) => ({ id: c.name, context: c, members: [c] })),
  ];
}

// The entries of `next` that equal one of `previous` are that same object, so
// the list redraws only the entries a search or a reload changed.
export function keepUnchanged(previous: Entry[], next: Entry[]): Entry[] {
  const byId = new Map(previous.map((e) => [e.id, e]));
  return next.map((e) => {
    const old = byId.get(e.id);
    const same =
      old !== undefined &&
      old.context === e.context &&
      old.members.length === e.members.length &&
      old.members.every((m, i) => m === e.members[i]);
    return same ? old : e;
  });
}
