import { Show } from "solid-js";
import { parseQuantity, Quantity, type Resource } from "../../metrics";
import { UsageBar } from "../../metrics/UsageBar";
import { Dash } from "../../table/Muted";
import type { WatchedObject } from "../../watch";
import type { PodContainer } from "./containers";
import { obj } from "./status";

export interface Allocation {
  requests?: number;
  limits?: number;
}

// A container's own requests and limit of a resource, in the UI's units
// (ephemeral storage counts in the units of memory).
export function allocationOf(c: PodContainer, resource: Resource, key: string = resource): Allocation {
  const r = obj(c.spec.resources);
  const read = (q: unknown) => {
    const v = obj(q)[key];
    return typeof v === "string" || typeof v === "number" ? parseQuantity(resource, v) : undefined;
  };
  return { requests: read(r.requests), limits: read(r.limits) };
}

export function containerUsage(pod: WatchedObject | undefined, name: string, resource: Resource): number | undefined {
  const usage = pod?.headers?.metrics?.[name];
  return resource === "cpu" ? usage?.cpuUsage : usage?.memoryUsage;
}

const Amount = (props: { resource: Resource; amount: number | undefined }) => (
  <Show when={props.amount !== undefined} fallback={<Dash />}>
    <Quantity resource={props.resource} amount={props.amount!} />
  </Show>
);

export function AllocationLines(props: { resource: Resource; allocation: Allocation }) {
  return (
    <div class="flex gap-3 text-xs" data-testid="allocation">
      <span>
        <span class="text-muted">Requests: </span>
        <Amount resource={props.resource} amount={props.allocation.requests} />
      </span>
      <span>
        <span class="text-muted">Limits: </span>
        <Amount resource={props.resource} amount={props.allocation.limits} />
      </span>
    </div>
  );
}

// A card's usage box: the usage in large type over the container's own allocation.
export function UsageBox(props: { title: string; resource: Resource; usage: number | undefined; allocation: Allocation }) {
  return (
    <div class="flex flex-col gap-1 rounded border border-line p-2" data-testid="usage-box" data-title={props.title}>
      <span class="text-xs text-muted">{props.title}</span>
      <span class="text-lg font-semibold">
        <Amount resource={props.resource} amount={props.usage} />
      </span>
      <Show when={props.usage !== undefined}>
        <UsageBar current={props.usage!} requests={props.allocation.requests} limit={props.allocation.limits} resource={props.resource} percentage />
      </Show>
      <span class="text-xs text-muted">Allocation</span>
      <AllocationLines resource={props.resource} allocation={props.allocation} />
    </div>
  );
}
