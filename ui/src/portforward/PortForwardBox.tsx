import { createSignal, For, Show } from "solid-js";
import { ExternalLink } from "../components/ExternalLink";
import { localAddress } from "./choices";
import { windowForwards } from "./forwards";
import { ManagePortForwards } from "./ManagePortForwards";

const BOX_LIMIT = 4;

// The forwards listed in the box: all up to the limit, else the first three
// and the count of the others.
export function boxLines<T>(forwards: T[]): { shown: T[]; others: number } {
  if (forwards.length <= BOX_LIMIT) return { shown: forwards, others: 0 };
  return { shown: forwards.slice(0, BOX_LIMIT - 1), others: forwards.length - (BOX_LIMIT - 1) };
}

// The sidebar's box of active forwards; absent while there are none.
export function PortForwardBox() {
  const { forwards } = windowForwards();
  const [managing, setManaging] = createSignal(false);
  const lines = () => boxLines(forwards());
  return (
    <>
      <Show when={forwards().length > 0}>
        <div class="mt-2 rounded border border-line p-2 text-xs" data-testid="port-forward-box">
          <div class="mb-1 flex items-center gap-2">
            <span class="h-2 w-2 animate-pulse rounded-full bg-green-500" />
            <span class="font-medium">Port Forwards</span>
          </div>
          <For each={lines().shown}>
            {(f) => (
              <div class="flex items-center justify-between gap-2">
                <span class="truncate" title={f.name}>{f.name}</span>
                <ExternalLink href={localAddress(f.local_port)}>:{f.local_port}</ExternalLink>
              </div>
            )}
          </For>
          <Show when={lines().others > 0}>
            <div class="opacity-70">+{lines().others} other ports</div>
          </Show>
          <button type="button" class="mt-1 w-full rounded bg-base-300 py-0.5" onClick={() => setManaging(true)}>
            Manage Ports
          </button>
        </div>
      </Show>
      <Show when={managing()}>
        <ManagePortForwards onClose={() => setManaging(false)} />
      </Show>
    </>
  );
}
