import { Show } from "solid-js";
import { StatusCell } from "../../components/StatusCell";
import { formatAge, useTicker } from "../../table/age";
import type { Row } from "../../watch";
import { pauseRemaining, remainingText, rolloutPhaseColors } from "./rollout.fns";

// "{remaining}" of a timed pause, redrawn every second.
function PauseCountdown(props: { start: string; duration: unknown }) {
  const now = useTicker(1000);
  return <span data-testid="pause-remaining">{remainingText(pauseRemaining(props.start, props.duration, now()))}</span>;
}

// "Awaiting promotion ({how long})" of a pause that waits for a person.
function AwaitingPromotion(props: { start: string }) {
  const now = useTicker(1000);
  return <span data-testid="awaiting-promotion">{`Awaiting promotion (${formatAge(now() - Date.parse(props.start))})`}</span>;
}

// What a paused rollout waits for: the end of its timed pause or a promotion.
export function PauseNote(props: { start: string | undefined; duration: unknown }) {
  return (
    <Show when={props.start}>
      {(start) => (
        <Show when={props.duration !== undefined} fallback={<AwaitingPromotion start={start()} />}>
          <PauseCountdown start={start()} duration={props.duration} />
        </Show>
      )}
    </Show>
  );
}

export function RolloutStatusCell(props: { row: Row }) {
  const status = () => (props.row.status ? String(props.row.status) : undefined);
  return (
    <span class="flex min-w-0 flex-col leading-tight">
      <StatusCell status={status()} colors={rolloutPhaseColors} />
      <Show when={props.row.isPaused === true}>
        <span class="truncate text-[10px] text-muted">
          <PauseNote start={props.row.pauseStartTime as string | undefined} duration={props.row.pauseDuration} />
        </span>
      </Show>
    </span>
  );
}

