import { diskCache, type DiskCache } from "../state/diskCache";
import { keys, readTableSort } from "../state/keys";
import type { SortOrder } from "../watch/types";

// The stored sort of a list when it reads as one; the watcher falls back to
// the default when its column is gone.
export function storedSort(listId: string, cache: DiskCache = diskCache()): SortOrder | undefined {
  let stored;
  try {
    stored = readTableSort(cache, listId);
  } catch {
    return undefined;
  }
  if (!stored || (stored.dir !== "asc" && stored.dir !== "desc")) return undefined;
  return { by: stored.by, dir: stored.dir };
}

export function storeSort(listId: string, sort: SortOrder, cache: DiskCache = diskCache()): void {
  try {
    void cache.setItem(keys.tableSort(listId), JSON.stringify({ by: sort.by, dir: sort.dir })).catch(() => {});
  } catch {
    // The cache is not open yet: the sort holds for this list only.
  }
}
