import { createSignal, type Accessor } from "solid-js";
import { diskCache, type TextStorage } from "./diskCache";

type Setter<T> = (value: T | undefined | null) => void;

function decode<T>(key: string, raw: string | null | undefined, fallback: T): T {
  if (raw === undefined || raw === null) return fallback;
  if (typeof fallback === "string") return raw as T;
  try {
    return JSON.parse(raw) as T;
  } catch {
    console.warn(`ignoring the unreadable stored value of ${key}`);
    return fallback;
  }
}

function encode(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value);
}

// A value read once from its storage when created; setting it writes at once,
// setting nothing removes the key. A text default stores raw text, any other JSON.
export function persistedValue<T>(key: string, fallback: T, storage: TextStorage = diskCache()): [Accessor<T>, Setter<T>] {
  const [value, setValue] = createSignal<T>(decode(key, storage.getItem(key), fallback));
  const set: Setter<T> = (next) => {
    if (next === undefined || next === null) {
      setValue(() => fallback);
      void storage.removeItem(key);
      return;
    }
    setValue(() => next);
    void storage.setItem(key, typeof fallback === "string" ? String(next) : encode(next));
  };
  return [value, set];
}

export function persistedToggle(key: string, fallback: boolean, storage?: TextStorage) {
  const [value, set] = persistedValue(key, fallback, storage);
  return {
    value,
    set,
    on: () => set(true),
    off: () => set(false),
    toggle: () => set(!value()),
  };
}

// A structured value; a stored object replaces the default whole, never merged.
export function persistedObject<T extends object>(key: string, fallback: T, storage?: TextStorage) {
  return persistedValue<T>(key, fallback, storage);
}
