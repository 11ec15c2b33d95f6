import type { KeyValueStore, StoreChange, StoreOptions } from "../host/interfaces";
import { emitEvent, loadStore, storeClear, storeDelete, storeEntries, storeSet } from "../command/commands";
import { listen } from "./event";
import { transport } from "./transport";

// Every window keeps a mirror of the same store file; the store facility
// tells no one of a change, so each write is announced to all windows by
// this event, naming the window that made it.
export const STORE_CHANGE_EVENT = "tessaryn:store-change";

type Change = { key: string; value: unknown; exists: boolean } | { cleared: true };
type StoreChangeNotice = Change & { source: string; path: string };

// The shell's key-value store file `path`, opened (or found already open) by
// the store facility. Writes resolve once the facility has taken them.
export async function openNativeStore(path: string, options: StoreOptions): Promise<KeyValueStore> {
  const rid = await loadStore({
    path,
    options: { defaults: {}, autoSave: options.autoSaveMs },
  });
  // Read at each use: a transport may learn its window's label after it connects.
  const self = () => transport().label;
  const listeners = new Set<StoreChange>();
  const hear = (change: Change) => {
    const [key, value] = "cleared" in change ? [null, undefined] : [change.key, change.exists ? change.value : undefined];
    for (const l of [...listeners]) l(key, value);
  };

  await listen<StoreChangeNotice>(STORE_CHANGE_EVENT, ({ payload }) => {
    if (payload && payload.path === path && payload.source !== self()) hear(payload);
  });

  // This window hears its own change at once; the others through the event.
  // A failed announcement leaves the others' mirrors behind, never the file.
  const announce = (change: Change) => {
    hear(change);
    const payload: StoreChangeNotice = { ...change, source: self(), path };
    emitEvent({ event: STORE_CHANGE_EVENT, payload }).catch(() => {});
  };

  return {
    entries: () => storeEntries({ rid }),
    async set(key, value) {
      await storeSet({ rid, key, value });
      announce({ key, value, exists: true });
    },
    async delete(key) {
      await storeDelete({ rid, key });
      announce({ key, value: undefined, exists: false });
    },
    async clear() {
      await storeClear({ rid });
      announce({ cleared: true });
    },
    onChange: (l) => void listeners.add(l),
  };
}
