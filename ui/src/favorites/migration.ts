import { rewriteOlderForm, withLeadingSlash } from "../routes/tabPath";
import type { TextStorage } from "../state/diskCache";
import { keys } from "../state/keys";

// Rewrites the stored favourites' paths of the older forms, once per window
// before the first screen renders. Saved only when a path changed; a stored
// value that is not a list is left as it is.
export function migrateFavorites(storage: TextStorage): void {
  const raw = storage.getItem(keys.favorites);
  if (raw === undefined || raw === null) return;
  let list: unknown;
  try {
    list = JSON.parse(raw);
  } catch {
    return;
  }
  if (!Array.isArray(list)) return;
  let changed = false;
  const next = list.map((entry: unknown) => {
    const f = entry as { path?: unknown } | null;
    if (typeof f !== "object" || f === null || typeof f.path !== "string") return entry;
    const rewritten = rewriteOlderForm(withLeadingSlash(f.path));
    if (rewritten === undefined) return entry;
    changed = true;
    return { ...f, path: rewritten.replace(/^\/+/, "") };
  });
  if (changed) void storage.setItem(keys.favorites, JSON.stringify(next));
}
