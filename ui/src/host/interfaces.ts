// What the page needs of its host, as interfaces: the key-value store and the
// window operations. The shell's bridge (ipc/) implements them; the state and
// the frame use them, so neither depends on the other through this.

// `value` undefined for a deleted key; `key` null when every key went at once.
export type StoreChange = (key: string | null, value: unknown) => void;

export interface KeyValueStore {
  entries(): Promise<[string, unknown][]>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
  clear(): Promise<void>;
  // Every change of the file, whichever window made it.
  onChange(listener: StoreChange): void;
}

export interface StoreOptions {
  autoSaveMs: number;
}

export type KeyValueStoreFactory = (file: string, options: StoreOptions) => Promise<KeyValueStore>;

export interface Point {
  x: number;
  y: number;
}
export interface Size {
  width: number;
  height: number;
}

export interface WindowOptions {
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  x: number;
  y: number;
  resizable: boolean;
  decorations: boolean;
  visible: boolean;
  fullscreen: boolean;
  dragDropEnabled: boolean;
  titleBarStyle: "overlay";
  hiddenTitle: boolean;
}

// The shell's window operations as the UI uses them. Physical pixels come
// back from the position and size queries.
export interface WindowFacility {
  scaleFactor(): Promise<number>;
  outerPosition(): Promise<Point>;
  outerSize(): Promise<Size>;
  create(label: string, options: WindowOptions): Promise<void>;
  setTitle(title: string): Promise<void>;
  // The colours of the parts the shell draws (the title bar): null for the desktop's.
  setTheme(theme: "dark" | "light" | null): Promise<void>;
  close(): Promise<void>;
}
