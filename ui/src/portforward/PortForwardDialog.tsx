import { IconArrowsShuffle } from "@tabler/icons-solidjs";
import { createEffect, createSignal, For, on, Show } from "solid-js";
import { Button } from "../components/Button";
import { Modal } from "../components/Modal";
import { isPortAvailable, startPortForward } from "../command";
import { openExternal } from "../ipc";
import { randomId } from "../command";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { persistedValue } from "../state/persisted";
import { resourceCache } from "../watch";
import { labelSelectorText, localAddress, portChoices, portInRange, proposedLocalPort, randomLocalPort } from "./choices";
import { closePortForward, portForwardRequest, type PortForwardRequest } from "./portForwardDialog";

const OTHER = "__other__";

function ForwardDialog(props: { request: PortForwardRequest }) {
  const { ref } = props.request;
  const object = resourceCache().get(ref);
  const choices = portChoices(object);
  const cache = diskCache();
  const rememberedKey = (target: string) => keys.portForwardLocalPort(ref.context, ref.kind, ref.namespace ?? "", ref.name, target);
  const remembered = (target: string) => cache.getItem(rememberedKey(target));

  const initialTarget = props.request.port !== undefined ? String(props.request.port) : (choices[0]?.targetPort ?? "");
  const initialChoice = choices.find((c) => c.targetPort === initialTarget)?.id ?? (choices.length > 0 ? OTHER : OTHER);
  const [choice, setChoice] = createSignal(initialChoice);
  const [targetPort, setTargetPort] = createSignal(initialTarget);
  const [localPort, setLocalPort] = createSignal(proposedLocalPort(initialTarget, remembered(initialTarget)));
  const [available, setAvailable] = createSignal(true);
  const [openInBrowser, setOpenInBrowser] = persistedValue<boolean>(keys.portForwardOpenInBrowser, true);

  const changeTarget = (target: string) => {
    setTargetPort(target);
    const last = remembered(target);
    if (last !== undefined && /^\d+$/.test(last)) setLocalPort(Number(last));
  };

  // Only the answer for the port shown now counts: a late answer for an
  // earlier value must not judge this one.
  createEffect(
    on(localPort, (port) => {
      if (!portInRange(port)) return setAvailable(false);
      setAvailable(true);
      isPortAvailable({ port }).then(
        (free) => {
          if (localPort() === port) setAvailable(free);
        },
        (e) => console.error("Failed checking the local port", e),
      );
    }),
  );

  const start = async () => {
    const port = localPort();
    await cache.setItem(rememberedKey(targetPort()), String(port));
    await startPortForward({
      id: randomId(12),
      context: ref.context,
      apiVersion: ref.apiVersion,
      kind: ref.kind,
      namespace: ref.namespace ?? "",
      resourceName: ref.name,
      labelSelector: labelSelectorText(object),
      targetPort: targetPort(),
      localPort: port,
    });
    if (openInBrowser()) await openExternal(localAddress(port));
    closePortForward();
  };

  const field = "w-full rounded border border-line bg-base-100 px-2 py-1 text-sm";
  return (
    <Modal
      title={ref.namespace ? `${ref.namespace} / ${ref.name}` : ref.name}
      subtitle={`${ref.context} · ${ref.kind}`}
      onClose={closePortForward}
      note={
        <label class="flex items-center gap-2">
          <input type="checkbox" checked={openInBrowser()} onChange={(e) => setOpenInBrowser(e.currentTarget.checked)} />
          Open in browser
        </label>
      }
      actions={
        <Button
          class="rounded bg-accent px-3 py-1 text-sm text-white disabled:opacity-50"
          disabled={localPort() === 0 || targetPort() === "" || !available()}
          onClick={start}
        >
          Start Port Forward
        </Button>
      }
    >
      <div class="flex flex-col gap-3 text-sm">
        <label class="flex flex-col gap-1">
          <span>{ref.kind === "Service" ? "Service Port" : "Container Port"}</span>
          <Show when={choices.length > 0}>
            <select
              class={field}
              value={choice()}
              onChange={(e) => {
                const id = e.currentTarget.value;
                setChoice(id);
                const picked = choices.find((c) => c.id === id);
                if (picked) changeTarget(picked.targetPort);
              }}
            >
              <For each={choices}>{(c) => <option value={c.id}>{c.label}</option>}</For>
              <optgroup label="Custom">
                <option value={OTHER}>Other...</option>
              </optgroup>
            </select>
          </Show>
          <Show when={choices.length === 0 || choice() === OTHER}>
            <input
              class={field}
              type="number"
              aria-label="Target port"
              value={targetPort()}
              onInput={(e) => changeTarget(e.currentTarget.value)}
            />
          </Show>
        </label>
        <label class="flex flex-col gap-1">
          <span>Local Port</span>
          <span class="flex gap-2">
            <input
              class={field}
              type="number"
              aria-label="Local Port"
              value={localPort()}
              onInput={(e) => setLocalPort(Number(e.currentTarget.value) || 0)}
            />
            <button type="button" title="Random port" aria-label="Random port" onClick={() => setLocalPort(randomLocalPort())}>
              <IconArrowsShuffle size={16} />
            </button>
          </span>
        </label>
        <Show when={!available()}>
          <p class="text-xs text-danger">Port {localPort()} is not available.</p>
        </Show>
      </div>
    </Modal>
  );
}

export function PortForwardDialog() {
  return <Show when={portForwardRequest()} keyed>{(r) => <ForwardDialog request={r} />}</Show>;
}
