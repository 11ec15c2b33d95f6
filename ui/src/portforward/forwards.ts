import { createSignal } from "solid-js";
import { abortPortForward, listAllPortForwards } from "../command";
import { listen } from "../ipc";
import { onStateReset } from "../watch";
import type { PortForward } from "../command/wire";
export type { PortForward };

export const PORTFORWARD_EVENT = "tessaryn:portforward";

// The window's list of forwards: read at start and again after a state reset
// (which sends no event), replaced by every forward event.
export function createForwardList() {
  const [forwards, setForwards] = createSignal<PortForward[]>([]);
  const read = () =>
    listAllPortForwards().then(setForwards, (e) => console.error("Failed listing port forwards", e));
  void read();
  const unlisten = listen<PortForward[]>(PORTFORWARD_EVENT, (e) => setForwards(e.payload));
  const stopReset = onStateReset(() => void read());
  return {
    forwards,
    dispose() {
      stopReset();
      void unlisten.then((u) => u());
    },
  };
}

export const abortForward = (id: string) => abortPortForward({ id });

let windowList: ReturnType<typeof createForwardList> | undefined;

// The one forward list of this window, made on first use.
export function windowForwards(): ReturnType<typeof createForwardList> {
  return (windowList ??= createForwardList());
}
