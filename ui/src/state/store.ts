// The road to the shell's key-value store file. The shell's facility plugs
// in through setKeyValueStoreFactory; without one (outside the application
// shell, in tests) the disk cache is a plain in-memory map.

export type StoreChange = (key: string, value: unknown) => void;

export interface KeyValueStore {
  entries(): Promise<[string, unknown][]>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
  clear(): Promise<void>;
  // Every change of the file, whichever window made it; `value` undefined for a deleted key.
  onChange(listener: StoreChange): void;
}

export interface StoreOptions {
  autoSaveMs: number;
}

export type KeyValueStoreFactory = (file: string, options: StoreOptions) => Promise<KeyValueStore>;

// One map that any number of caches share, as windows share the store file.
export function createMemoryStore(initial: Record<string, string> = {}): KeyValueStore {
  const data = new Map<string, unknown>(Object.entries(initial));
  const listeners = new Set<StoreChange>();
  const tell = (key: string, value: unknown) => {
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
      const keys = [...data.keys()];
      data.clear();
      for (const k of keys) tell(k, undefined);
    },
    onChange: (l) => void listeners.add(l),
  };
}

let factory: KeyValueStoreFactory | undefined;

export function setKeyValueStoreFactory(f: KeyValueStoreFactory | undefined): void {
  factory = f;
}

export function keyValueStoreFactory(): KeyValueStoreFactory | undefined {
  return factory;
}
