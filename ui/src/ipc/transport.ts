// The road between this page and the native side. The desktop shell installs
// its bridge as window.__TESSARYN_IPC__ before any page script runs; other
// transports (and tests) install one through setTransport.

export type Delivery =
  | { kind: "event"; event: string; target: string; payload: unknown };

export interface InvokeOptions {
  // A string answer that the transport carries as its UTF-8 bytes resolves
  // with them (a Uint8Array); other transports resolve with the string.
  bytes?: boolean;
}

export interface Transport {
  // The label of the window this page runs in.
  readonly label: string;
  invoke(command: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  registerChannel(id: number, onMessage: (message: unknown) => void): void;
  unregisterChannel(id: number): void;
  // Every event delivered to this window; returns the unsubscribe function.
  listen(onEvent: (event: Delivery) => void): () => void;
}

declare global {
  interface Window {
    __TESSARYN_IPC__?: Transport;
  }
}

let current: Transport | undefined;

export function setTransport(transport: Transport | undefined): void {
  current = transport;
}

// True when this page can reach the native side.
export function hasNativeBridge(): boolean {
  return current !== undefined || (typeof window !== "undefined" && window.__TESSARYN_IPC__ !== undefined);
}

export function transport(): Transport {
  const t = current ?? (typeof window !== "undefined" ? window.__TESSARYN_IPC__ : undefined);
  if (!t) throw new Error("the native bridge is not available in this page");
  return t;
}
