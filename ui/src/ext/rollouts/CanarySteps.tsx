import { createSignal, For, Show } from "solid-js";
import { argoRolloutPromote, notify } from "../../command";
import { qualifiedName } from "../../actions/texts";
import { obj, text, type Json } from "../../kindkit/workloadFields";
import type { ObjectRef } from "../../watch";
import { AnalysisSummary } from "./AnalysisSummary";
import { PauseNote } from "./cells";
import { stepLabel, stepPauseDuration } from "./rollout.fns";

// Promote a paused rollout. A failure is left to the window's handler of
// unhandled failures; `done` runs either way.
function promoteRollout(ref: ObjectRef, done: () => void): Promise<void> {
  return argoRolloutPromote({ context: ref.context, namespace: ref.namespace ?? "", name: ref.name })
    .then(() => {
      notify.success("Rollout Promoted", `Rollout '${qualifiedName(ref)}' promoted.`);
    })
    .finally(done);
}

function PromoteLink(props: { rollout: ObjectRef }) {
  const [busy, setBusy] = createSignal(false);
  const promote = () => {
    setBusy(true);
    void promoteRollout(props.rollout, () => setBusy(false));
  };
  return (
    <button type="button" class="self-start text-xs text-accent hover:underline disabled:opacity-60" disabled={busy()} onClick={promote} data-testid="promote-link">
      {busy() ? "Promoting..." : "Promote"}
    </button>
  );
}

interface StepsProps {
  rollout: ObjectRef;
  steps: Json[];
  status: Json;
  isSleeping?: () => boolean;
}

// The canary's steps in order; the current one (none while degraded) says what it waits for.
export function CanarySteps(props: StepsProps) {
  const index = () => (typeof props.status.currentStepIndex === "number" ? props.status.currentStepIndex : 0);
  const degraded = () => text(props.status.phase) === "Degraded";
  const pauseStart = () => text(obj((props.status.pauseConditions as unknown[] | undefined)?.[0]).startTime) || undefined;
  const analysisRun = () => text(obj(obj(props.status.canary).currentStepAnalysisRunStatus).name);
  return (
    <section class="flex flex-col gap-2" data-testid="canary-steps">
      <div class="border-b border-line pb-1 text-sm font-semibold text-strong">Canary Steps</div>
      <ol class="flex flex-col gap-1">
        <For each={props.steps}>
          {(step, i) => {
            const current = () => !degraded() && i() === index();
            const done = () => i() < index();
            return (
              <li class={`flex gap-2 rounded px-2 py-1 text-sm ${current() ? "bg-accent/10" : ""}`} data-step-state={current() ? "current" : done() ? "done" : "pending"}>
                <span class={`w-5 text-right font-semibold ${current() ? "text-accent" : done() ? "text-status-success" : "text-muted"}`}>{i() + 1}</span>
                <div class="flex flex-col gap-0.5">
                  <span>{stepLabel(step)}</span>
                  <Show when={current()}>
                    <Show when={step.pause !== undefined}>
                      <span class="text-xs text-muted">
                        <PauseNote start={pauseStart()} duration={stepPauseDuration(step)} />
                      </span>
                      <PromoteLink rollout={props.rollout} />
                    </Show>
                    <Show when={step.analysis !== undefined && analysisRun()}>
                      <AnalysisSummary context={props.rollout.context} namespace={props.rollout.namespace ?? ""} name={analysisRun()} isSleeping={props.isSleeping} />
                    </Show>
                  </Show>
                </div>
              </li>
            );
          }}
        </For>
      </ol>
    </section>
  );
}
