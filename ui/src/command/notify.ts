import { createSignal, type JSX } from "solid-js";
import type { ErrorLink } from "./errors";
import { randomId } from "./random";

type NotificationKind = "success" | "error" | "warning" | "custom";

export interface Notification {
  key: string;
  id?: string;
  kind: NotificationKind;
  title?: string;
  description?: string;
  link?: ErrorLink;
  content?: () => JSX.Element;
  // Milliseconds, or Infinity for a notification that stays until dismissed.
  duration: number;
  dismissible: boolean;
  onClose?: () => void;
  leaving: boolean;
}

interface NotifyOptions {
  id?: string;
  duration?: number;
}
interface ErrorOptions extends NotifyOptions {
  link?: ErrorLink;
}
interface CustomOptions extends NotifyOptions {
  dismissible?: boolean;
  onClose?: () => void;
}

const DEFAULT_DURATION = 3000;
const LEAVE_DELAY = 100;

interface Timer {
  remaining: number;
  startedAt: number;
  handle?: ReturnType<typeof setTimeout>;
}

// The notifications of one window, newest last, with their timers.
export function createNotifier() {
  const [items, setItems] = createSignal<Notification[]>([]);
  const timers = new Map<string, Timer>();
  let paused = false;

  function arm(key: string, timer: Timer) {
    if (paused || !Number.isFinite(timer.remaining)) return;
    timer.startedAt = Date.now();
    timer.handle = setTimeout(() => dismissKey(key), Math.max(0, timer.remaining));
  }

  function dismissKey(key: string) {
    const timer = timers.get(key);
    if (timer?.handle) clearTimeout(timer.handle);
    timers.delete(key);
    const item = items().find((n) => n.key === key);
    if (!item || item.leaving) return;
    setItems((list) => list.map((n) => (n.key === key ? { ...n, leaving: true } : n)));
    setTimeout(() => {
      setItems((list) => list.filter((n) => n.key !== key));
      item.onClose?.();
    }, LEAVE_DELAY);
  }

  function show(fields: Omit<Notification, "key" | "leaving" | "duration" | "dismissible"> & Partial<Notification>) {
    const existing = fields.id ? items().find((n) => n.id === fields.id && !n.leaving) : undefined;
    const key = existing?.key ?? randomId(8);
    const item: Notification = {
      dismissible: true,
      duration: DEFAULT_DURATION,
      ...fields,
      key,
      leaving: false,
    };
    const old = timers.get(key);
    if (old?.handle) clearTimeout(old.handle);
    const timer: Timer = { remaining: item.duration, startedAt: 0 };
    timers.set(key, timer);
    if (existing) setItems((list) => list.map((n) => (n.key === key ? item : n)));
    else setItems((list) => [...list, item]);
    arm(key, timer);
    return fields.id ?? key;
  }

  return {
    items,
    success: (title: string, description?: string, options: NotifyOptions = {}) =>
      show({ kind: "success", title, description, ...options }),
    error: (title: string, description?: string, options: ErrorOptions = {}) =>
      show({ kind: "error", title, description, ...options }),
    warning: (title: string, description?: string, options: NotifyOptions = {}) =>
      show({ kind: "warning", title, description, ...options }),
    custom: (content: () => JSX.Element, options: CustomOptions = {}) => show({ kind: "custom", content, ...options }),
    dismiss(id: string) {
      const item = items().find((n) => n.id === id || n.key === id);
      if (item) dismissKey(item.key);
    },
    // While the pointer is over the notification area every timer stands still.
    pause() {
      if (paused) return;
      paused = true;
      const now = Date.now();
      for (const timer of timers.values()) {
        if (timer.handle === undefined) continue;
        clearTimeout(timer.handle);
        timer.handle = undefined;
        timer.remaining -= now - timer.startedAt;
      }
    },
    resume() {
      if (!paused) return;
      paused = false;
      for (const [key, timer] of timers) arm(key, timer);
    },
  };
}

export type Notifier = ReturnType<typeof createNotifier>;

export const notify = createNotifier();
