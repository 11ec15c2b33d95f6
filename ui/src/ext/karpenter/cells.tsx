import { Show, useContext } from "solid-js";
import { CustomResourcesContext } from "../../customresources/useCustomResources";
import { ObjectLink } from "../../detail/ObjectLink";
import type { KindColumn } from "../../kindkit/cells";
import { AllocationBar, allocationText } from "../../kinds/node/cells";
import { Quantity } from "../../metrics/QuantityText";
import { quantityText, type Resource } from "../../metrics/quantity";
import { hoverTooltip } from "../../metrics/tooltip";
import { UsageBar } from "../../metrics/UsageBar";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import { nodeClassApiVersion, POOL_VERSION } from "./row";

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

// The pool's node class at the version the cluster serves for that kind.
export function NodeClassLink(props: { row: Row }) {
  const custom = useContext(CustomResourcesContext);
  const served = (group: string, kind: string) => custom?.customApiGroups()[group]?.find((k) => k.kind === kind)?.version;
  return (
    <Show when={props.row.nodeClassName} fallback={<Dash />}>
      <ObjectLink
        to={{
          context: props.row.context,
          apiVersion: nodeClassApiVersion(String(props.row.nodeClassGroup), String(props.row.nodeClassKind), String(props.row.poolApiVersion || POOL_VERSION), served),
          kind: String(props.row.nodeClassKind),
          name: String(props.row.nodeClassName),
        }}
        text={String(props.row.nodeClass)}
      />
    </Show>
  );
}

export const nodeClassColumn: KindColumn = () => ({ title: "Node Class", width: "14rem", filterable: true, display: (row: Row) => <NodeClassLink row={row} /> });

export const poolNodesColumn: KindColumn = () => ({
  title: "Nodes",
  width: "6rem",
  display: (row: Row) => (
    <Show when={num(row.nodesLimit) !== undefined} fallback={<span class="tabular-nums">{String(row.nodes ?? 0)}</span>}>
      <span class={`tabular-nums ${row.nodes === row.nodesLimit ? "text-status-error" : ""}`} data-testid="pool-nodes">{`${row.nodes} / ${row.nodesLimit}`}</span>
    </Show>
  ),
});

// What a pool holds of a resource against its limit.
function PoolCapacity(props: { current: number | undefined; limit: number | undefined; resource: Resource }) {
  const onHover = hoverTooltip(() => <span class="text-xs">{`Limit: ${props.limit === undefined ? "-" : quantityText(props.resource, props.limit)}`}</span>);
  return (
    <Show when={props.current !== undefined || props.limit !== undefined} fallback={<Dash />}>
      <div class="flex w-full min-w-0 items-center" onMouseEnter={onHover} data-testid="pool-capacity">
        <Show when={props.limit !== undefined && props.limit > 0} fallback={<Quantity resource={props.resource} amount={props.current ?? 0} />}>
          <UsageBar current={props.current ?? 0} limit={props.limit} resource={props.resource} label />
        </Show>
      </div>
    </Show>
  );
}

export const poolCapacityColumn =
  (title: string, resource: Resource): KindColumn =>
  () => ({ title, width: "10rem", display: (row: Row) => <PoolCapacity current={num(row[resource])} limit={num(row[`${resource}Limit`])} resource={resource} /> });

// Requests against what a claim offers; a claim that reports nothing to
// allocate yet shows its requests alone.
export function ClaimAllocation(props: { requests: number; allocatable: number | undefined; resource: Resource }) {
  const format = (n: number) => allocationText(props.resource, n);
  return (
    <Show
      when={props.allocatable !== undefined && props.allocatable > 0}
      fallback={
        <Show when={props.requests > 0} fallback={<Dash />}>
          <span class="tabular-nums" data-testid="allocation">{format(props.requests)}</span>
        </Show>
      }
    >
      <AllocationBar requests={props.requests} allocatable={props.allocatable!} format={format} />
    </Show>
  );
}

export const claimAllocationColumn =
  (title: string, resource: Resource): KindColumn =>
  () => ({
    title,
    width: "8rem",
    display: (row: Row) => <ClaimAllocation requests={num(row[`${resource}Requests`]) ?? 0} allocatable={num(row[`${resource}Limits`])} resource={resource} />,
  });
