import { createSignal, For, onCleanup, onMount, Show } from "solid-js";
import { submitSurveyResponse, type SurveyAnswers } from "../command";
import { Modal } from "../components/Modal";
import { notify, type Notifier } from "../command/notify";
import { PRODUCT_NAME } from "../product";
import { systemClock, type Clock } from "../updates/clock";
import { answered, declined, postponed, SURVEY_ID, type RecordStorage } from "./record";
import { startSurvey, updateSurvey } from "./start";

export const PROMPT_ID = `survey-${SURVEY_ID}`;

const fieldClass =
  "h-20 w-full resize-y rounded border border-line bg-base-100 px-2 py-1 text-sm text-strong focus:border-accent focus:outline-none";

function Question(props: { label: string; optional?: boolean; children: unknown }) {
  return (
    <label class="flex flex-col gap-1.5 text-sm text-strong">
      <span>
        {props.label}
        <Show when={props.optional}>
          <span class="ml-1 text-xs text-muted">(optional)</span>
        </Show>
      </span>
      {props.children as never}
    </label>
  );
}

function SurveyDialog(props: { onSubmit: (answers: SurveyAnswers) => void; onClose: () => void }) {
  const [nps, setNps] = createSignal<number | null>(null);
  const [change, setChange] = createSignal("");
  const [gap, setGap] = createSignal("");
  return (
    <Modal
      title="What should we fix or build next?"
      closeOnBackdrop={false}
      onClose={props.onClose}
      note="I read every response."
      actions={
        <button
          type="button"
          class="rounded bg-accent px-4 py-1 text-sm font-medium text-white"
          onClick={() => props.onSubmit({ nps: nps(), changeOneThing: change(), kubectlGap: gap() })}
        >
          Submit
        </button>
      }
    >
      <div class="flex flex-col gap-4">
        <div class="flex flex-col gap-1.5 text-sm text-strong" role="group" aria-label="Recommendation">
          <span>How likely are you to recommend {PRODUCT_NAME} to a colleague or friend?</span>
          <div class="flex gap-1">
            <For each={[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}>
              {(n) => (
                <button
                  type="button"
                  aria-pressed={nps() === n}
                  class={`h-8 flex-1 rounded border text-sm ${nps() === n ? "border-accent bg-accent text-white" : "border-line hover:bg-soft/10"}`}
                  onClick={() => setNps(n)}
                >
                  {n}
                </button>
              )}
            </For>
          </div>
          <div class="flex justify-between text-xs text-muted">
            <span>Not likely at all</span>
            <span>Extremely likely</span>
          </div>
        </div>
        <Question label={`If you could change one thing about ${PRODUCT_NAME}, what would it be?`} optional>
          <textarea class={fieldClass} value={change()} onInput={(e) => setChange(e.currentTarget.value)} />
        </Question>
        <Question label="Is there anything you still need kubectl or another tool for?" optional>
          <textarea class={fieldClass} value={gap()} onInput={(e) => setGap(e.currentTarget.value)} />
        </Question>
      </div>
    </Modal>
  );
}

function Prompt(props: { onGo: () => void; onLater: () => void; onNever: () => void }) {
  const secondary = "rounded border border-line px-2.5 py-1 text-xs";
  return (
    <div class="w-80 rounded-lg border border-soft/20 bg-base-200 p-3 text-sm text-soft shadow-lg" data-testid="survey-prompt">
      <div class="font-medium text-strong">Got 30 seconds?</div>
      <p class="text-xs text-muted">3 questions to help us build a better {PRODUCT_NAME} for you.</p>
      <div class="mt-2 flex gap-2">
        <button type="button" class="rounded bg-accent px-2.5 py-1 text-xs font-medium text-white" onClick={() => props.onGo()}>
          Let's go
        </button>
        <button type="button" class={secondary} onClick={() => props.onLater()}>
          Later
        </button>
        <button type="button" class={secondary} onClick={() => props.onNever()}>
          Don't ask again
        </button>
      </div>
    </div>
  );
}

// The survey of one window page: counted at start, offered when its time has come.
export function SurveyHost(props: { storage?: RecordStorage; clock?: Clock; notifier?: Notifier }) {
  const notifier = props.notifier ?? notify;
  const storage = props.storage ?? localStorage;
  const [open, setOpen] = createSignal(false);
  const change = (to: Parameters<typeof updateSurvey>[1]) => updateSurvey(storage, to);

  const prompt = () =>
    notifier.custom(
      () => (
        <Prompt
          onGo={() => {
            notifier.dismiss(PROMPT_ID);
            setOpen(true);
          }}
          onLater={() => {
            change(postponed);
            notifier.dismiss(PROMPT_ID);
          }}
          onNever={() => {
            change(declined);
            notifier.dismiss(PROMPT_ID);
          }}
        />
      ),
      { id: PROMPT_ID, duration: Infinity, dismissible: false },
    );

  const submit = (answers: SurveyAnswers) => {
    submitSurveyResponse({ surveyId: SURVEY_ID, answers }).catch((e) =>
      console.error("submit_survey_response failed", e),
    );
    change(answered);
    notifier.success("Thank you!", `Your feedback helps us build a better ${PRODUCT_NAME}.`);
    setOpen(false);
  };

  onMount(() => onCleanup(startSurvey({ storage, clock: props.clock ?? systemClock, onPrompt: prompt })));

  return (
    <Show when={open()}>
      <SurveyDialog
        onSubmit={submit}
        onClose={() => {
          change(postponed);
          setOpen(false);
        }}
      />
    </Show>
  );
}
