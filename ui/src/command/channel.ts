import { Channel as BridgeChannel } from "../ipc";

// A per-call channel whose handler may throw without stopping later
// messages: the exception is rethrown outside the handler, where the
// window's error handler sees it.
export class Channel<T = unknown> extends BridgeChannel<T> {
  constructor(onmessage?: (message: T) => void) {
    super();
    if (onmessage) this.onmessage = onmessage;
  }

  override set onmessage(handler: (message: T) => void) {
    super.onmessage = (message: T) => {
      try {
        handler(message);
      } catch (e) {
        queueMicrotask(() => {
          throw e;
        });
      }
    };
  }

  override get onmessage(): ((message: T) => void) | undefined {
    return super.onmessage;
  }
}
