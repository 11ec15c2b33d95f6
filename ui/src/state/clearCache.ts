import { logInfo } from "../command/logging";
import { notify } from "../command/notify";
import { diskCache, type DiskCache } from "./diskCache";

// Empties the disk cache; local and session storage stay.
export async function clearDiskCache(cache: DiskCache = diskCache()): Promise<void> {
  await cache.clear();
  logInfo("Disk cache cleared successfully.");
  notify.success("Success", "Disk cache cleared successfully.");
}
