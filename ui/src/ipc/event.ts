import { transport } from "./transport";

type EventCallback<T> = (event: { event: string; payload: T }) => void;
export type UnlistenFn = () => void;

// The target of an event the native side sends to every window.
const ALL_WINDOWS = "all";

function subscribe<T>(name: string, ownWindowOnly: boolean, handler: EventCallback<T>): UnlistenFn {
  const t = transport();
  return t.listen((d) => {
    if (d.event !== name) return;
    if (ownWindowOnly && d.target !== t.label && d.target !== ALL_WINDOWS) return;
    handler({ event: d.event, payload: d.payload as T });
  });
}

// Every emission of the event, whichever window it is addressed to.
export async function listen<T = unknown>(name: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe(name, false, handler);
}

// The event as delivered to this window: sent to every window or to this one,
// but not those addressed to another window.
export async function listenOnWindow<T = unknown>(name: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe(name, true, handler);
}

export function windowLabel(): string {
  return transport().label;
}
