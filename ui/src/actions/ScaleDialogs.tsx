import { createMemo, createSignal, Match, Switch } from "solid-js";
import { notify } from "../command/notify";
import { TabLink } from "../components/TabLink";
import { objectArgs, patchObject, scaleResource } from "../command";
import { useResourceList } from "../watch/useResourceList";
import type { ObjectRef } from "../watch/types";
import { ObjectDialog, PrimaryButton, SelectedResources, SelectionDialog } from "./DialogParts";
import { closeActionDialog, type ReplicaRange, type Scaled } from "./dialogs";
import { objectPath } from "./paths";
import { ReplicaChange, ReplicaControl } from "./ReplicaControl";
import { hpaState, rangeText, readRange } from "./scale";
import { rangeScaledText, scaledAllText, scaledText } from "./texts";

const scale = (ref: ObjectRef, replicas: number) =>
  scaleResource({ ...objectArgs(ref), replicas });

// The autoscalers of the object's namespace, to tell whether one of them drives it.
function useHpaState(ref: ObjectRef) {
  const list = useResourceList("autoscaling/v2", "HorizontalPodAutoscaler", {}, {
    contexts: () => [ref.context],
    namespaces: () => (ref.namespace ? [ref.namespace] : []),
  });
  return createMemo(() => hpaState(list.status.loading, list.state.rows, ref));
}

function HpaNotice(props: { object: ObjectRef }) {
  const hpa = useHpaState(props.object);
  const link = (apiVersion: string, kind: string, name: string, label: string) => (
    <span onClick={closeActionDialog}>
      <TabLink path={objectPath({ context: props.object.context, apiVersion, kind, namespace: props.object.namespace, name })}>{label}</TabLink>
    </span>
  );
  return (
    <Switch>
      <Match when={hpa().state === "hpa-keda" || hpa().state === "hpa-managed"}>
        <div class="rounded border border-warn/40 bg-warn/10 px-3 py-2 text-xs" data-testid="hpa-notice" data-state={hpa().state}>
          This {props.object.kind} is being scaled by{" "}
          {(() => {
            const h = hpa();
            if (h.state === "hpa-keda") return link(h.owner.apiVersion, "ScaledObject", h.owner.name, `ScaledObject: ${h.owner.name}`);
            if (h.state === "hpa-managed") return link("autoscaling/v2", "HorizontalPodAutoscaler", h.name, `HPA: ${h.name}`);
            return null;
          })()}
        </div>
      </Match>
    </Switch>
  );
}

export function ScaleDialog(props: { target: Scaled }) {
  const ref = props.target.ref;
  const [replicas, setReplicas] = createSignal(props.target.currentReplicas);
  const confirm = async () => {
    const n = replicas();
    await scale(ref, n);
    notify.success("Success!", scaledText(ref, n));
    closeActionDialog();
  };
  return (
    <ObjectDialog
      object={ref}
      note={<ReplicaChange current={props.target.currentReplicas} next={replicas()} />}
      actions={<PrimaryButton onClick={confirm}>Confirm</PrimaryButton>}
    >
      <div class="flex flex-col gap-3 text-sm">
        <HpaNotice object={ref} />
        <p>How many replicas do you need?</p>
        <ReplicaControl value={replicas()} onChange={setReplicas} />
      </div>
    </ObjectDialog>
  );
}

// Scales one object after the other; stops at the first failure and stays
// open, so that a run cut short never reads as done.
export function ScaleAllDialog(props: { targets: Scaled[] }) {
  const kind = props.targets[0]?.ref.kind ?? "";
  const highest = Math.max(0, ...props.targets.map((t) => t.currentReplicas));
  const [replicas, setReplicas] = createSignal(highest);
  const current = new Map(props.targets.map((t) => [t.ref, t.currentReplicas]));
  const confirm = async () => {
    const n = replicas();
    for (const t of props.targets) await scale(t.ref, n);
    notify.success("Success!", scaledAllText(props.targets.length, kind, n));
    closeActionDialog();
  };
  return (
    <SelectionDialog
      verb="Scale"
      refs={props.targets.map((t) => t.ref)}
      note="This replica count will be applied to all selected resources."
      actions={<PrimaryButton onClick={confirm}>Confirm</PrimaryButton>}
    >
      <div class="flex flex-col gap-3 text-sm">
        <p>How many replicas do you need?</p>
        <ReplicaControl value={replicas()} onChange={setReplicas} />
        <SelectedResources
          refs={props.targets.map((t) => t.ref)}
          extra={{ title: "Replicas", cell: (ref) => <ReplicaChange current={current.get(ref) ?? 0} next={replicas()} unit={false} /> }}
        />
      </div>
    </SelectionDialog>
  );
}

export function ScaleRangeDialog(props: { object: ObjectRef; range: ReplicaRange }) {
  const [minText, setMinText] = createSignal(props.range.min === null ? "" : String(props.range.min));
  const [maxText, setMaxText] = createSignal(String(props.range.max));
  const input = createMemo(() => readRange(minText(), maxText()));
  const confirm = async () => {
    const { min, max } = input();
    await patchObject(props.object, { spec: { [props.range.minField]: min, [props.range.maxField]: max } });
    notify.success("Success!", rangeScaledText(props.object, min, max));
    closeActionDialog();
  };
  const field = "h-8 w-24 rounded border border-line bg-base-100 px-2 text-sm";
  return (
    <ObjectDialog
      object={props.object}
      note={rangeText(props.range.min, props.range.max)}
      actions={<PrimaryButton disabled={!input().valid} onClick={confirm}>Confirm</PrimaryButton>}
    >
      <div class="flex gap-4 text-sm">
        <label class="flex flex-col gap-1">
          <span>Min</span>
          <input class={field} type="number" min="0" aria-label="Min" value={minText()} onInput={(e) => setMinText(e.currentTarget.value)} />
        </label>
        <label class="flex flex-col gap-1">
          <span>Max</span>
          <input class={field} type="number" min="1" aria-label="Max" value={maxText()} onInput={(e) => setMaxText(e.currentTarget.value)} />
        </label>
      </div>
    </ObjectDialog>
  );
}
