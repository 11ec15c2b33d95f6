import tippy, { type Instance } from "tippy.js";
import { For, onCleanup, Show } from "solid-js";
import { STATUS_TEXT, type StatusColor } from "../../components/statusColor";
import { ObjectLink } from "../../detail/ObjectLink";
import { keys } from "../../state/keys";
import { persistedToggle } from "../../state/persisted";
import { AgeCell } from "../../table/AgeCell";
import { formatAge, useTicker } from "../../table/age";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import type { KindColumn } from "../../kindkit/cells";
import { ratioColor } from "../replicaStatus";
import { formatDuration, jobDuration } from "../job/row";
import { nextRun, scheduleInWords, type NextRunInput } from "../cronjob/schedule";

const num = (v: unknown) => (typeof v === "number" ? v : 0);

function Colored(props: { color: StatusColor | undefined; text: string }) {
  return (
    <span class={props.color ? STATUS_TEXT[props.color] : ""} data-status-color={props.color ?? "none"}>
      {props.text}
    </span>
  );
}

// "{count}/{of}" in the colour the replica status of (count, of) has.
export const ratioColumn =
  (title: string, countKey: string, ofKey = "desired", width = "5rem"): KindColumn =>
  () => ({
    title,
    width,
    display: (row: Row) => <Colored color={ratioColor(num(row[countKey]), num(row[ofKey]))} text={`${num(row[countKey])}/${num(row[ofKey])}`} />,
  });

// A count in the warning colour while it differs from the desired one.
export const desiredCountColumn =
  (title: string, width = "5rem"): KindColumn =>
  (key) => ({ title, width, display: (row: Row) => <Colored color={num(row[key]) !== num(row.desired) ? "warning" : undefined} text={String(num(row[key]))} /> });

export const chipsColumn =
  (title: string): KindColumn =>
  (key) => ({
    title,
    filterable: true,
    display: (row: Row) => (
      <Show when={(row[key] as string[] | undefined)?.length} fallback={<Dash />}>
        <span class="flex gap-1 overflow-hidden">
          <For each={row[key] as string[]}>{(pair) => <span class="truncate rounded bg-base-300 px-1.5 text-xs">{pair}</span>}</For>
        </span>
      </Show>
    ),
  });

// Failures at 1 or more and above the backoff limit are an error.
export const failuresColor = (failures: number, backoffLimit: number): StatusColor | undefined => (failures >= 1 && failures > backoffLimit ? "error" : undefined);

export const jobColumns = {
  succeeded: (): KindColumn => () => ({ title: "Succeeded", width: "6rem", display: (row: Row) => `${num(row.succeeded)}/${num(row.completions)}` }),
  failures: (): KindColumn => () => ({
    title: "Failures",
    width: "6rem",
    display: (row: Row) => <Colored color={failuresColor(num(row.failures), num(row.backoffLimit))} text={`${num(row.failures)}/${num(row.backoffLimit)}`} />,
  }),
  duration: (): KindColumn => () => ({ title: "Duration", width: "6rem", display: (row: Row) => <DurationCell start={row.startTime as string | undefined} end={row.completionTime as string | undefined} /> }),
  owner: (): KindColumn => () => ({
    title: "Owner",
    width: "10rem",
    display: (row: Row) => (
      <Show when={row.ownerKind && row.ownerName && row.ownerApiVersion} fallback={<Dash />}>
        <ObjectLink to={{ context: row.context, apiVersion: String(row.ownerApiVersion), kind: String(row.ownerKind), namespace: row.namespace, name: String(row.ownerName) }} />
      </Show>
    ),
  }),
};

// A running Job's duration counts up every second; a finished one stands still.
export function DurationCell(props: { start: string | undefined; end: string | undefined }) {
  const now = props.end ? () => Date.now() : useTicker(1000);
  const ms = () => jobDuration(props.start, props.end, now());
  return <Show when={ms() !== undefined} fallback={<Dash />}>{formatDuration(ms()!)}</Show>;
}

// One choice for every CronJob schedule of the window.
let humanSchedule: ReturnType<typeof persistedToggle> | undefined;
const scheduleFormat = () => (humanSchedule ??= persistedToggle(keys.cronJobHumanSchedule, false));

export function ScheduleCell(props: { schedule: string; timeZone: string }) {
  const format = scheduleFormat();
  const words = () => scheduleInWords(props.schedule);
  let tip: Instance | undefined;
  onCleanup(() => tip?.destroy());
  const other = () => `${format.value() ? props.schedule : words()} (${props.timeZone})`;
  const showTip = (el: HTMLElement) => {
    tip ??= tippy(el, { content: "", placement: "top", delay: [400, 0], showOnCreate: true });
    tip.setContent(other());
  };
  return (
    <button
      class={`truncate text-left ${format.value() ? "" : "font-mono"}`}
      data-testid="schedule"
      onClick={(e) => {
        e.stopPropagation();
        format.toggle();
        tip?.setContent(other());
      }}
      onMouseEnter={(e) => showTip(e.currentTarget)}
    >
      {format.value() ? words() : props.schedule}
    </button>
  );
}

// A time before now as its age, a coming one as "in {time}".
export function RelativeTime(props: { time: string | undefined }) {
  const now = useTicker(1000);
  const at = () => (props.time ? Date.parse(props.time) : NaN);
  return (
    <Show when={!Number.isNaN(at())} fallback={<Dash />}>
      <Show when={at() > now()} fallback={<AgeCell timestamp={props.time} />}>
        <span title={props.time}>{`in ${formatAge(at() - now())}`}</span>
      </Show>
    </Show>
  );
}

// The next run moves on once its time has passed.
function NextRunCell(props: { row: Row }) {
  const now = useTicker(1000);
  const time = () => {
    const stored = props.row.nextRun as string | undefined;
    if (stored === undefined || Date.parse(stored) > now()) return stored;
    return nextRun(props.row.nextRunInput as NextRunInput, now());
  };
  return <RelativeTime time={time()} />;
}

export const cronJobColumns = {
  schedule: (): KindColumn => () => ({ title: "Schedule", width: "10rem", filterable: true, display: (row: Row) => <ScheduleCell schedule={String(row.schedule ?? "")} timeZone={String(row.timeZone ?? "UTC")} /> }),
  active: (): KindColumn => () => ({ title: "Active Jobs", width: "6rem", display: (row: Row) => (num(row.active) === 0 ? <Dash /> : String(row.active)) }),
  lastSchedule: (): KindColumn => () => ({ title: "Last Schedule", width: "7.5rem", display: (row: Row) => <RelativeTime time={row.lastScheduleTime as string | undefined} /> }),
  nextRun: (): KindColumn => () => ({ title: "Next Run", width: "7.5rem", display: (row: Row) => <NextRunCell row={row} /> }),
  suspended: (): KindColumn => () => ({ title: "Suspended", width: "6rem", display: (row: Row) => (row.suspend === true ? <Colored color="warning" text="Yes" /> : <Dash />) }),
};
