import { Show } from "solid-js";
import { StatusCell } from "../../components/StatusCell";
import type { KindColumn } from "../../kindkit/cells";
import type { Row } from "../../watch";
import { nodeStatusColors } from "./row";
import { quantityText, roundHalfUp } from "../../metrics/quantity";

// Requests against what the node offers read as the node's own amounts: cores, and memory in its units.
export const allocationText = (resource: "cpu" | "memory", amount: number) =>
  resource === "cpu" ? String(roundHalfUp(amount / 1000, 2)) : quantityText("memory", amount);

export const nodeStatusColumn: KindColumn = () => ({
  title: "Status",
  width: "7.5rem",
  filterable: true,
  display: (row: Row) => (
    <span class="flex min-w-0 items-center gap-1.5">
      <span class="shrink-0">
        <StatusCell status={String(row.status ?? "")} colors={nodeStatusColors} />
      </span>
      <Show when={row.unschedulable}>
        <span class="truncate text-status-warning" data-testid="unschedulable">
          Unschedulable
        </span>
      </Show>
    </span>
  ),
});

export const nodePodsColumn: KindColumn = () => ({
  title: "Pods",
  width: "8rem",
  display: (row: Row) => (
    <span class="flex items-center gap-1 tabular-nums">
      <span>{String(row.podCount ?? 0)}</span>
      <Show when={Number(row.daemonPodCount) > 0}>
        <span class="text-muted">{`(${row.daemonPodCount} ds)`}</span>
      </Show>
    </span>
  ),
});

// A small bar of requests over what the node offers, "{percent}%" beside it.
export function AllocationBar(props: { requests: number; allocatable: number; format: (n: number) => string }) {
  const percent = () => Math.round((props.requests / (props.allocatable || 1)) * 100);
  return (
    <Show when={props.requests > 0} fallback={<span class="text-muted">-</span>}>
      <span class="flex w-full items-center gap-1.5" title={`${props.format(props.requests)} / ${props.format(props.allocatable)}`} data-testid="allocation">
        <span class="h-1.5 min-w-8 flex-1 overflow-hidden rounded bg-soft/20">
          <span
            class={`block h-full ${percent() >= 90 ? "bg-status-error" : percent() >= 70 ? "bg-status-warning" : "bg-status-success"}`}
            style={{ width: `${Math.min(100, percent())}%` }}
          />
        </span>
        <span class="w-9 text-right tabular-nums">{`${percent()}%`}</span>
      </span>
    </Show>
  );
}

export const allocationColumn =
  (title: string, resource: "cpu" | "memory"): KindColumn =>
  () => ({
    title,
    width: "8rem",
    display: (row: Row) => (
      <AllocationBar
        requests={Number(row[`${resource}Requests`]) || 0}
        allocatable={Number(row[`${resource}Limits`]) || 0}
        format={(n) => allocationText(resource, n)}
      />
    ),
  });
