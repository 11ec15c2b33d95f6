import { transport } from "./transport";

export type EventCallback<T> = (event: { event: string; payload: T }) => void;
export type UnlistenFn = () => void;

function subscribe<T>(name: string, ownWindowOnly: boolean, handler: EventCallback<T>): UnlistenFn {
  const t = transport();
  return t.listen((d) => {
    if (d.event !== name) return;
    if (ownWindowOnly && d.target !== t.label) return;
    handler({ event: d.event, payload: d.payload as T });
  });
}

// Every emission of the event that reaches this window: to all windows, or to this one.
export async function listen<T = unknown>(name: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe(name, false, handler);
}

// Only emissions addressed to this window's label.
export async function listenOnWindow<T = unknown>(name: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe(name, true, handler);
}

export function windowLabel(): string {
  return transport().label;
}
