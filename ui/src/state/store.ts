// The road to the shell's key-value store file: the shell's store facility
// when the page runs inside the application; without it (a plain browser
// page, unit tests) the disk cache is a plain in-memory map.
import { hasNativeBridge, openNativeStore } from "../ipc";
import type { KeyValueStore, KeyValueStoreFactory, StoreChange } from "../host/interfaces";

export type { KeyValueStore, KeyValueStoreFactory } from "../host/interfaces";

// One map that any number of caches share, as windows share the store file.
export function createMemoryStore(initial: Record<string, string> = {}): KeyValueStore {
  const data = new Map<string, unknown>(Object.entries(initial));
  const listeners = new Set<StoreChange>();
  const tell = (key: string | null, value: unknown) => {
    for (const l of listeners) l(key, value);
  };
  return {
    entries: async () => [...data.entries()],
    async set(key, value) {
      data.set(key, value);
      tell(key, value);
    },
    async delete(key) {
      data.delete(key);
      tell(key, undefined);
    },
    async clear() {
      data.clear();
      tell(null, undefined);
    },
    onChange: (l) => void listeners.add(l),
  };
}

export function keyValueStoreFactory(): KeyValueStoreFactory | undefined {
  return hasNativeBridge() ? openNativeStore : undefined;
}
