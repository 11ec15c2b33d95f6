import type { DiskCache } from "../state/diskCache";
import { keys } from "../state/keys";

const DAY_MS = 24 * 3_600_000;

// Holds the notice back for `days` from now; a failed write is ignored.
export function snoozeUpdates(cache: DiskCache, days: number, now: number): void {
  try {
    void cache.setItem(keys.updateSnoozeUntil, String(now + days * DAY_MS)).catch(() => {});
  } catch {
    // The cache may not be ready; the notice then simply shows again.
  }
}

export { isUpdateSnoozed } from "../state/keys";
