import { transport } from "./transport";

// The text form of a channel argument, as the native side reads it.
export const CHANNEL_PREFIX = "__CHANNEL__:";

let nextId = 1;

// A per-call channel: pass it as an argument and the native side sends
// messages on it in order. Messages that arrive before a handler is set are
// kept and handed over, in order, when it is.
export class Channel<T = unknown> {
  readonly id: number;
  #handler: ((message: T) => void) | undefined;
  #early: T[] = [];
  #closed = false;

  constructor(onmessage?: (message: T) => void) {
    this.id = nextId++;
    transport().registerChannel(this.id, (message) => this.#receive(message as T));
    if (onmessage) this.onmessage = onmessage;
  }

  set onmessage(handler: (message: T) => void) {
    this.#handler = handler;
    const early = this.#early;
    this.#early = [];
    for (const m of early) handler(m);
  }

  get onmessage(): ((message: T) => void) | undefined {
    return this.#handler;
  }

  // Stops delivery; later messages are dropped.
  close(): void {
    if (this.#closed) return;
    this.#closed = true;
    this.#early = [];
    transport().unregisterChannel(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }

  #receive(message: T): void {
    if (this.#closed) return;
    if (this.#handler) this.#handler(message);
    else this.#early.push(message);
  }
}
