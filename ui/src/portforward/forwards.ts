import { createSignal } from "solid-js";
import { invoke, listen } from "../ipc";
import { onStateReset } from "../watch";

export interface PortForward {
  id: string;
  context: string;
  kind: string;
  namespace: string;
  name: string;
  pod_name: string;
  target_port: number;
  local_port: number;
}

export const PORTFORWARD_EVENT = "tessaryn:portforward";

// The window's list of forwards: read at start and again after a state reset
// (which sends no event), replaced by every forward event.
export function createForwardList() {
  const [forwards, setForwards] = createSignal<PortForward[]>([]);
  const read = () =>
    invoke<PortForward[]>("list_all_portforward").then(setForwards, (e) => console.error("Failed listing port forwards", e));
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

export const abortForward = (id: string) => invoke<void>("abort_portforward", { id });

let windowList: ReturnType<typeof createForwardList> | undefined;

// The one forward list of this window, made on first use.
export function windowForwards(): ReturnType<typeof createForwardList> {
  return (windowList ??= createForwardList());
}
