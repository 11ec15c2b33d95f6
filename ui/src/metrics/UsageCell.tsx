import { Show } from "solid-js";
import { Dash } from "../table/Muted";
import type { Row } from "../watch/types";
import { Quantity } from "./QuantityText";
import { quantityText, type Resource } from "./quantity";
import { hoverTooltip } from "./tooltip";
import { SmallProgress, UsageBar } from "./UsageBar";
import { usageBarModel } from "./usageBar";

const present = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
const num = (n: unknown) => (present(n) ? n : undefined);

const field = (resource: Resource, name: "Usage" | "Requests" | "Limits" | "Capacity") => `${resource}${name}`;

function Allocation(props: { title: string; resource: Resource; usage: number; amount: number | undefined }) {
  return (
    <div class="flex items-center gap-2 text-xs" data-testid={`tooltip-${props.title.toLowerCase()}`}>
      <span class="w-14 opacity-70">{props.title}</span>
      <span class="w-12 tabular-nums">{props.amount === undefined ? "-" : quantityText(props.resource, props.amount)}</span>
      <Show when={props.amount !== undefined && props.amount > 0}>
        <SmallProgress current={props.usage} total={props.amount!} after={`${Math.ceil((props.usage / props.amount!) * 100)}%`} />
      </Show>
    </div>
  );
}

// CPU or memory of a pod or controller against its requests and limits.
export function PodUsageCell(props: { row: Row; resource: Resource }) {
  const usage = () => num(props.row[field(props.resource, "Usage")]);
  const requests = () => num(props.row[field(props.resource, "Requests")]);
  const limit = () => num(props.row[field(props.resource, "Limits")]);
  const onHover = hoverTooltip(() => (
    <div class="flex flex-col gap-1 py-0.5">
      <Allocation title="Requests" resource={props.resource} usage={usage() ?? 0} amount={requests()} />
      <Allocation title="Limits" resource={props.resource} usage={usage() ?? 0} amount={limit()} />
    </div>
  ));
  return (
    <Show when={usage() !== undefined} fallback={<Dash />}>
      <div class="flex w-full min-w-0 items-center" onMouseEnter={onHover} data-testid="usage-cell">
        <Show when={requests() !== undefined || limit() !== undefined} fallback={<Quantity resource={props.resource} amount={usage()!} />}>
          <UsageBar current={usage()!} requests={requests()} limit={limit()} resource={props.resource} label />
        </Show>
      </div>
    </Show>
  );
}

// CPU or memory of a node against what it can allocate.
export function NodeUsageCell(props: { row: Row; resource: Resource }) {
  const usage = () => num(props.row[field(props.resource, "Usage")]);
  const target = () => num(props.row[field(props.resource, "Limits")]);
  const onHover = hoverTooltip(() => (
    <span class="text-xs">
      {target() === undefined ? "Missing Capacity" : `${usageBarModel({ current: usage() ?? 0, limit: target(), resource: props.resource }).percent}% / ${quantityText(props.resource, target()!)}`}
    </span>
  ));
  return (
    <Show when={usage() !== undefined} fallback={<Dash />}>
      <div class="flex w-full min-w-0 items-center" onMouseEnter={onHover} data-testid="usage-cell">
        <Show when={target() !== undefined} fallback={<Quantity resource={props.resource} amount={usage()!} />}>
          <UsageBar current={usage()!} limit={target()} resource={props.resource} label />
        </Show>
      </div>
    </Show>
  );
}
