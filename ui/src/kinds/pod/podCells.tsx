import { Show } from "solid-js";
import { StatusCell } from "../../components/StatusCell";
import { STATUS_TEXT, type StatusColor } from "../../components/statusColor";
import { ObjectLink } from "../../detail/ObjectLink";
import { AgeCell } from "../../table/AgeCell";
import { followingDisplay, type ColumnDef, type RowState } from "../../table/columns";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import { podStatusColors } from "./status";

export const RECENT_RESTART_MS = 12 * 60 * 60 * 1000;

const COLOR_CLASS: Record<StatusColor | "soft", string> = { ...STATUS_TEXT, soft: "text-soft" };

const num = (v: unknown) => (typeof v === "number" ? v : 0);

// The colour of "{ready}/{containersCount}".
export function readyColor(row: Row): StatusColor {
  if (row.status === "Completed") return "muted";
  const ready = num(row.ready);
  if (ready === num(row.containersCount)) return "success";
  return ready === 0 ? "error" : "warning";
}

export function restartsColor(restarts: number): StatusColor | "soft" {
  if (restarts === 0) return "muted";
  return restarts < 5 ? "soft" : "warning";
}

export function lastRestartColor(at: string | undefined, now: number): StatusColor | "soft" {
  if (!at) return "muted";
  return now - Date.parse(at) < RECENT_RESTART_MS ? "warning" : "soft";
}

export const podRowState = (row: Row): RowState => (row.status === "Completed" ? "Inactive" : "None");

function Colored(props: { color: StatusColor | "soft"; text: string | number }) {
  return (
    <span class={COLOR_CLASS[props.color]} data-color={props.color}>
      {props.text}
    </span>
  );
}

const ownerKind = (row: Row) => (typeof row.owner === "string" && row.owner ? row.owner.split(":")[0] : "-");

// The cells every table of pods draws, by the row field they read.
export const podCells: Record<"ready" | "status" | "owner" | "restarts" | "lastRestart" | "lastRestartReason" | "node" | "ip", ColumnDef> = {
  ready: {
    title: "Ready",
    width: "5rem",
    ...followingDisplay((row) => <Colored color={readyColor(row())} text={`${num(row().ready)}/${num(row().containersCount)}`} />),
  },
  status: {
    title: "Status",
    width: "11.25em",
    filterable: true,
    ...followingDisplay((row) => <StatusCell status={typeof row().status === "string" ? (row().status as string) : undefined} colors={podStatusColors} />),
  },
  owner: { title: "Controller", width: "6rem", filterable: true, ...followingDisplay((row) => <span>{ownerKind(row())}</span>) },
  restarts: { title: "Restarts", width: "5rem", ...followingDisplay((row) => <Colored color={restartsColor(num(row().restarts))} text={num(row().restarts)} />) },
  lastRestart: {
    title: "Last Restart",
    width: "7.5rem",
    ...followingDisplay((row) => (
      <Show when={typeof row().lastRestart === "string" && row().lastRestart} fallback={<Dash />}>
        <span class={COLOR_CLASS[lastRestartColor(row().lastRestart as string, Date.now())]} data-color={lastRestartColor(row().lastRestart as string, Date.now())}>
          <AgeCell timestamp={row().lastRestart as string} />
        </span>
      </Show>
    )),
  },
  lastRestartReason: { title: "Last Restart Reason", width: "11.25rem", filterable: true },
  node: {
    title: "Node",
    width: "11.25em",
    filterable: true,
    ...followingDisplay((row) => (
      <Show when={typeof row().node === "string" && row().node} fallback={<Dash />}>
        <ObjectLink to={{ context: row().context, apiVersion: "v1", kind: "Node", name: row().node as string }} />
      </Show>
    )),
  },
  ip: { title: "Pod IP", width: "7.5rem", filterable: true },
};
