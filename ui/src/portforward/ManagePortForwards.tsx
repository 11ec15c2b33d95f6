import { IconArrowRight } from "@tabler/icons-solidjs";
import { For, Show } from "solid-js";
import { Button } from "../components/Button";
import { ExternalLink } from "../components/ExternalLink";
import { Modal } from "../components/Modal";
import { windowTabStore } from "../tabs/tabsContext";
import { objectLink } from "../routes/tabPath";
import { localAddress } from "./choices";
import { abortForward, windowForwards } from "./forwards";

// Every active forward with its disconnect button.
export function ManagePortForwards(props: { onClose: () => void }) {
  const { forwards } = windowForwards();
  const disconnectAll = () => Promise.all(forwards().map((f) => abortForward(f.id)));
  return (
    <Modal title="Manage Port Forwards" subtitle="Networking" size="large" onClose={props.onClose}>
      <Show when={forwards().length > 1}>
        <div class="mb-3 flex items-center justify-between text-sm">
          <span>{forwards().length} active port forwards</span>
          <Button class="rounded bg-base-300 px-2 py-0.5 text-xs" onClick={disconnectAll}>Disconnect All</Button>
        </div>
      </Show>
      <div class="flex flex-col gap-2">
        <For each={forwards()}>
          {(f) => (
            <div class="flex items-center gap-3 rounded border border-line p-2 text-sm" data-testid="port-forward-card">
              <div class="min-w-0 flex-1">
                <div class="text-xs opacity-70">{f.context} • {f.kind}</div>
                <div class="truncate text-strong">{f.namespace} / {f.name}</div>
              </div>
              <a
                class="text-accent underline"
                href={`/${objectLink(f.context, "v1", "Pod", f.namespace, f.pod_name)}`}
                onClick={(e) => {
                  e.preventDefault();
                  windowTabStore().navigateTo(`/${objectLink(f.context, "v1", "Pod", f.namespace, f.pod_name)}`);
                  props.onClose();
                }}
              >
                :{f.target_port}
              </a>
              <IconArrowRight size={14} />
              <ExternalLink href={localAddress(f.local_port)}>:{f.local_port}</ExternalLink>
              <Button class="rounded bg-base-300 px-2 py-0.5 text-xs" onClick={() => abortForward(f.id)}>Disconnect</Button>
            </div>
          )}
        </For>
      </div>
    </Modal>
  );
}
