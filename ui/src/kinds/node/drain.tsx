import { createMemo, createSignal, For, Index, Show } from "solid-js";
import { cancelOperation, drainNode, errorLink, isCommandError, errorText, notify, operationId } from "../../command";
import { Modal } from "../../components/Modal";
import { mountAtRoot } from "../../components/rootDialogs";
import { followLink } from "../../tabs/tabs";
import { windowTabStore } from "../../tabs/tabsContext";
import { objectPath } from "../../detail/ObjectLink";
import type { ObjectRef, WatchedObject } from "../../watch";
import { blockingBudgets, canStartDrain, drainBlockers, podWord, type DrainOptions } from "./drainRules";
import { useContextBudgets, useNodePods } from "./drainWatch";

const [drainTargets, setDrainTargets] = createSignal<ObjectRef[]>();

export const openDrain = (nodes: ObjectRef[]) => setDrainTargets(nodes);

const drainNoticeId = (id: string) => `drain-node-${id}`;
const NOTICE_MS = 5000;
const BUDGET_LIST = "/policy/v1/PodDisruptionBudget";

// A link that works outside the explorer too (notices live at the window's root).
function WindowLink(props: { path: string; text: string }) {
  return (
    <a class="text-accent hover:underline" href={props.path} onClick={(e) => (e.preventDefault(), followLink(windowTabStore(), props.path, e, []))}>
      {props.text}
    </a>
  );
}

const nodePath = (node: ObjectRef) => objectPath({ ...node, apiVersion: "v1", kind: "Node", namespace: "" });

const OPTIONS: { key: keyof DrainOptions; id: string; label: string; text: string }[] = [
  {
    key: "deleteEmptyDir",
    id: "delete-emptydir",
    label: "Delete EmptyDir Data",
    text: "Continue even if there are pods using emptyDir (local data that will be deleted when the node is drained).",
  },
  {
    key: "disableEviction",
    id: "disable-eviction",
    label: "Disable Eviction",
    text: "Force drain to use delete, even if eviction is supported. This will bypass checking PodDisruptionBudgets, use with caution.",
  },
  { key: "force", id: "force", label: "Force", text: "Continue even if there are pods that do not declare a controller." },
];

interface PodOnNode {
  pod: WatchedObject;
  node: ObjectRef;
}

function RequiredBy(props: { pods: PodOnNode[]; what: string; several: boolean }) {
  return (
    <Show when={props.pods.length > 0}>
      <details class="mt-1 text-xs text-status-warning" data-testid="drain-required">
        <summary class="cursor-pointer">{`Required by ${props.pods.length} ${podWord(props.pods.length)} ${props.what}`}</summary>
        <ul class="ml-4">
          <For each={props.pods}>
            {(p) => (
              <li>
                <WindowLink
                  path={objectPath({ context: p.node.context, apiVersion: "v1", kind: "Pod", namespace: p.pod.metadata?.namespace, name: p.pod.metadata?.name ?? "" })}
                  text={`${p.pod.metadata?.namespace}/${p.pod.metadata?.name}`}
                />
                <Show when={props.several}>{` on ${p.node.name}`}</Show>
              </li>
            )}
          </For>
        </ul>
      </details>
    </Show>
  );
}

function DrainDialog(props: { nodes: ObjectRef[]; onClose: () => void }) {
  const watched = props.nodes.map((n) => useNodePods(n));
  const ready = () => watched.every((w) => w.ready());
  const several = props.nodes.length > 1;
  const [options, setOptions] = createSignal<DrainOptions>({ deleteEmptyDir: false, disableEviction: false, force: false });
  const onNodes = (pick: (pods: WatchedObject[]) => WatchedObject[]) => watched.flatMap((w) => pick(w.pods()).map((pod) => ({ pod, node: w.node })));
  const blockers = createMemo(() => {
    const b = drainBlockers(watched.flatMap((w) => w.pods()));
    return { emptyDir: onNodes((pods) => drainBlockers(pods).emptyDir), noController: onNodes((pods) => drainBlockers(pods).noController), all: b };
  });
  const enabled = () => ready() && canStartDrain(blockers().all, options());
  const start = () => {
    for (const node of props.nodes) startDrain(node, options());
    props.onClose();
  };
  return (
    <Modal
      title={several ? `Drain ${props.nodes.length} Nodes` : props.nodes[0].name}
      subtitle={several ? undefined : props.nodes[0].context}
      onClose={props.onClose}
      actions={
        <button type="button" class="rounded bg-accent px-3 py-1 text-sm text-white disabled:opacity-50" disabled={!enabled()} onClick={start} data-testid="start-drain">
          Start Drain
        </button>
      }
    >
      <div class="flex flex-col gap-3 text-sm" data-testid="drain-dialog">
        <Show when={several}>
          <ul class="text-xs text-muted">
            <For each={props.nodes}>{(n) => <li>{`${n.context} · ${n.name}`}</li>}</For>
          </ul>
        </Show>
        <Index each={OPTIONS}>
          {(o) => (
            <div>
              <label class="flex items-center gap-2 font-medium" for={o().id}>
                <input type="checkbox" id={o().id} checked={options()[o().key]} onChange={(e) => setOptions({ ...options(), [o().key]: e.currentTarget.checked })} />
                {o().label}
              </label>
              <div class="ml-6 text-xs text-muted">{o().text}</div>
              <Show when={ready()}>
                <div class="ml-6">
                  <Show when={o().key === "deleteEmptyDir"}>
                    <RequiredBy pods={blockers().emptyDir} what="using emptyDir" several={several} />
                  </Show>
                  <Show when={o().key === "force"}>
                    <RequiredBy pods={blockers().noController} what="without a controller" several={several} />
                  </Show>
                </div>
              </Show>
            </div>
          )}
        </Index>
      </div>
    </Modal>
  );
}

// The window's drain dialog, shown while a drain is being set up.
function DrainDialogs() {
  return <Show when={drainTargets()}>{(nodes) => <DrainDialog nodes={nodes()} onClose={() => setDrainTargets(undefined)} />}</Show>;
}

// The progress notice of one node's drain; it watches the node's pods itself.
function DrainNotice(props: { node: ObjectRef; id: string; options: DrainOptions }) {
  const watched = useNodePods(props.node);
  const budgets = useContextBudgets(props.node.context);
  let most = 0;
  const total = createMemo(() => (most = Math.max(most, watched.pods().length)));
  const remaining = () => watched.pods().length;
  const blocking = createMemo(() => !props.options.disableEviction && blockingBudgets(watched.pods(), budgets()).length > 0);
  const [cancelling, setCancelling] = createSignal(false);
  const text = () =>
    !watched.ready() ? "Evicting pods..." : total() === 0 ? "No pods to evict" : `${remaining()} of ${total()} ${podWord(total())} remaining`;
  return (
    <div class="flex w-80 flex-col gap-2 rounded-lg border border-soft/20 bg-base-200 p-3 text-sm text-soft shadow-lg" data-testid="drain-notice">
      <div class="font-medium">
        Draining <WindowLink path={nodePath(props.node)} text={props.node.name} />
      </div>
      <div class="h-1.5 w-full overflow-hidden rounded bg-soft/20" role="progressbar" aria-valuemin={0} aria-valuemax={total()} aria-valuenow={total() - remaining()}>
        <div class="h-full bg-accent transition-[width]" style={{ width: `${total() === 0 ? (watched.ready() ? 100 : 0) : ((total() - remaining()) / total()) * 100}%` }} />
      </div>
      <div class="text-xs text-muted" data-testid="drain-progress">
        {text()}
      </div>
      <Show when={blocking()}>
        <div class="text-xs text-status-warning" data-testid="drain-budget-hint">
          Some PodDisruptionBudgets may be blocking the drain process. <WindowLink path={BUDGET_LIST} text="PodDisruptionBudgets" />
        </div>
      </Show>
      <button
        type="button"
        class="self-end rounded border border-line px-2 py-0.5 text-xs disabled:opacity-50"
        disabled={cancelling()}
        onClick={() => {
          setCancelling(true);
          void cancelOperation({ id: props.id }).catch(() => {});
        }}
      >
        {cancelling() ? "Cancelling..." : "Cancel Drain"}
      </button>
    </div>
  );
}

// One node's drain: its notice, the command, and the outcome in place of the notice.
function startDrain(node: ObjectRef, options: DrainOptions): string {
  const id = operationId();
  const noticeId = drainNoticeId(id);
  notify.custom(() => <DrainNotice node={node} id={id} options={options} />, { id: noticeId, duration: Infinity, dismissible: false });
  drainNode({ id, context: node.context, name: node.name, ...options }).then(
    (answer) => {
      if (answer === "completed") notify.success(`Drained ${node.name}`, node.context, { id: noticeId, duration: NOTICE_MS });
      else notify.warning("Drain cancelled", `${node.name} remains cordoned.`, { id: noticeId, duration: NOTICE_MS });
    },
    (e) => notify.error(`Failed to drain ${node.name}`, isCommandError(e) ? e.message : errorText(e), { id: noticeId, duration: NOTICE_MS, link: errorLink(e) }),
  );
  return id;
}

mountAtRoot(DrainDialogs);
