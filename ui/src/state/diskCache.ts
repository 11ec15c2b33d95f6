import { logError } from "../command/logging";
import { keyValueStoreFactory, type KeyValueStore, type KeyValueStoreFactory } from "./store";

const CACHE_FILE = "./cache.json";
const AUTO_SAVE_MS = 1000;
export const NOT_READY = "Disk Cache not yet initialized.";

export interface TextStorage {
  getItem(key: string): string | null | undefined;
  setItem(key: string, value: string): unknown;
  removeItem(key: string): unknown;
}

export interface DiskCache extends TextStorage {
  readonly onReady: Promise<void>;
  readonly ready: boolean;
  getItem(key: string): string | undefined;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
  clear(): Promise<void>;
}

// The window's mirror of the shared store file. Reads answer from the mirror;
// writes go to the store, and the mirror follows the store's change notices.
// While a write of this window is on its way, its key reads as written, so a
// view made again before the store answers shows what was just set; a refused
// write gives the key back its stored value.
export function openDiskCache(factory: KeyValueStoreFactory | undefined = keyValueStoreFactory()): DiskCache {
  const mirror = new Map<string, string>();
  const pending = new Map<string, { value: string | undefined; write: number }>();
  let writes = 0;
  let store: KeyValueStore | undefined;
  let ready = false;

  const hold = (key: string, value: string | undefined, write: () => Promise<void>) => {
    const mine = ++writes;
    pending.set(key, { value, write: mine });
    const release = () => {
      if (pending.get(key)?.write === mine) pending.delete(key);
    };
    return write().then(release, (e: unknown) => {
      release();
      throw e;
    });
  };

  const follow = (key: string | null, value: unknown) => {
    if (key === null) mirror.clear();
    else if (value === undefined || value === null) mirror.delete(key);
    else if (typeof value === "string") mirror.set(key, value);
  };

  async function open() {
    if (!factory) return;
    try {
      const s = await factory(CACHE_FILE, { autoSaveMs: AUTO_SAVE_MS });
      // Changes heard while the entries load are laid over them afterwards.
      let early: [string | null, unknown][] | undefined = [];
      s.onChange((key, value) => (early ? early.push([key, value]) : follow(key, value)));
      for (const [k, v] of await s.entries()) if (typeof v === "string") mirror.set(k, v);
      for (const [k, v] of early) follow(k, v);
      early = undefined;
      store = s;
    } catch (e) {
      mirror.clear();
      logError(`Failed to initialize disk cache: ${e instanceof Error ? e.message : String(e)}`);
    }
  }

  const onReady = open().then(() => {
    ready = true;
  });

  function check() {
    if (!ready) throw new Error(NOT_READY);
  }

  return {
    onReady,
    get ready() {
      return ready;
    },
    getItem(key) {
      check();
      const held = pending.get(key);
      return held ? held.value : mirror.get(key);
    },
    setItem(key, value) {
      check();
      const s = store;
      if (s) return hold(key, value, () => s.set(key, value));
      mirror.set(key, value);
      return Promise.resolve();
    },
    removeItem(key) {
      check();
      const s = store;
      if (s) return hold(key, undefined, () => s.delete(key));
      mirror.delete(key);
      return Promise.resolve();
    },
    clear() {
      check();
      pending.clear();
      if (store) return store.clear();
      mirror.clear();
      return Promise.resolve();
    },
  };
}

let windowCache: DiskCache | undefined;

// The disk cache of this window page, opened on first use.
export function diskCache(): DiskCache {
  windowCache ??= openDiskCache();
  return windowCache;
}
