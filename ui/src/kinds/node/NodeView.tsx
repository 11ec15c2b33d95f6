import { createMemo, For, Show } from "solid-js";
import { Quantity, type Resource } from "../../metrics";
import { UsageBar } from "../../metrics/UsageBar";
import { Dash } from "../../table/Muted";
import type { TabViewProps } from "../../tabs/views";
import { StatusBadge } from "../../components/StatusBadge";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import type { Condition } from "../../detail/conditions";
import { nodeShellEntries } from "../../terminals/shellEntries";
import { everyChange, resourceCache, useResourceList, type ObjectRef, type Row, type WatchedObject } from "../../watch";
import { KindPage, useChildMetrics } from "../clusterKindPage";
import { PodChildList, podColumns } from "../clusterPods";
import { AllocationBar, allocationText } from "./cells";
import { cachedPods, countNodePods } from "./counts";
import { nodeStateEntries } from "./menus";
import { nodeStatusColors, nodeTaints } from "./row";

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

// One resource of the node: live usage against what it can allocate, and the
// requests of its pods against the same.
function UtilizationBox(props: { title: string; resource: Resource; usage: number | undefined; allocatable: number; requests: number }) {
  return (
    <div class="flex flex-col gap-1.5 rounded border border-line px-2.5 py-2" data-testid="node-utilization" data-resource={props.resource}>
      <div class="flex items-baseline gap-2">
        <span class="text-xs font-medium text-strong">{props.title}</span>
        <span class="ml-auto text-xs text-muted">
          {"allocatable "}
          <Quantity resource={props.resource} amount={props.allocatable} />
        </span>
      </div>
      <div class="flex items-center gap-2">
        <span class="w-16 shrink-0 text-xs text-muted">Usage</span>
        <Show when={props.usage !== undefined} fallback={<Dash />}>
          <span class="w-14 shrink-0 text-right text-base font-semibold" data-testid="usage-value">
            <Quantity resource={props.resource} amount={props.usage!} />
          </span>
          <UsageBar current={props.usage!} limit={props.allocatable || undefined} resource={props.resource} percentage />
        </Show>
      </div>
      <div class="flex items-center gap-2">
        <span class="w-16 shrink-0 text-xs text-muted">Requests</span>
        <span class="w-14 shrink-0 text-right" data-testid="requests-value">
          <Quantity resource={props.resource} amount={props.requests} />
        </span>
        <AllocationBar requests={props.requests} allocatable={props.allocatable} format={(n) => allocationText(props.resource, n)} />
      </div>
    </div>
  );
}

function NodePods(props: { node: ObjectRef; row: Row }) {
  const list = useResourceList("v1", "Pod", podColumns(), {
    contexts: () => [props.node.context],
    namespaces: () => [],
    fieldSelector: [{ key: "spec.nodeName", op: "=", value: props.node.name }],
  });
  useChildMetrics(list.refreshMetrics);
  const counts = createMemo(() => countNodePods(cachedPods(everyChange(list), resourceCache())).get(`${props.node.context}\u0000${props.node.name}`));
  const podLimits = () => num(props.row.podLimits);
  return (
    <>
      <FieldGrid>
        <SubTitle name="Utilization" />
        <div class="col-span-full grid grid-cols-1 gap-3 md:grid-cols-2">
          <UtilizationBox title="CPU" resource="cpu" usage={num(props.row.cpuUsage)} allocatable={Number(props.row.cpuLimits) || 0} requests={counts()?.cpuRequests ?? 0} />
          <UtilizationBox title="Memory" resource="memory" usage={num(props.row.memoryUsage)} allocatable={Number(props.row.memoryLimits) || 0} requests={counts()?.memoryRequests ?? 0} />
        </div>
        <SubTitle
          name="Pods"
          aside={
            <span class="flex w-48 items-center gap-2 text-xs font-normal text-muted" data-testid="node-pod-capacity">
              <span class="h-1.5 flex-1 overflow-hidden rounded bg-soft/20">
                <span class="block h-full bg-accent" style={{ width: `${Math.min(100, ((counts()?.podCount ?? 0) / Math.max(1, podLimits() ?? 0)) * 100)}%` }} />
              </span>
              {`${counts()?.podCount ?? 0} / ${podLimits() ?? "-"}`}
            </span>
          }
        />
      </FieldGrid>
      <div class="h-80">
        <PodChildList parentKind="Node" list={list} />
      </div>
    </>
  );
}

const info = (o: WatchedObject, key: string) => (o.status as { nodeInfo?: Record<string, string> } | undefined)?.nodeInfo?.[key] ?? "";
const hostname = (o: WatchedObject) => (o.status as { addresses?: { type?: string; address?: string }[] } | undefined)?.addresses?.find((a) => a?.type === "Hostname")?.address ?? "";

export default function NodeView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion="v1"
      kind="Node"
      overview={({ object, row }) => (
        <FieldGrid>
          <Field name="Status">
            <span class="flex items-center gap-2">
              <StatusBadge status={String(row.status)} colors={nodeStatusColors} />
              <Show when={row.unschedulable}>
                <span class="text-xs text-status-warning">Unschedulable</span>
              </Show>
            </span>
          </Field>
          <Field name="OS Image">{info(object, "osImage")}</Field>
          <Field name="Kernel">{info(object, "kernelVersion")}</Field>
          <Field name="Kubelet Version">{info(object, "kubeletVersion")}</Field>
          <Field name="Kube-proxy Version">{info(object, "kubeProxyVersion")}</Field>
          <Field name="Hostname">{hostname(object)}</Field>
          <Field name="Internal IP">{String(row.internalIP ?? "")}</Field>
          <Field name="External IP">{String(row.externalIP ?? "")}</Field>
          <Field name="Roles">{String(row.roles ?? "")}</Field>
          <Field name="Taints" span={2}>
            <Show when={nodeTaints(object.spec as never).length > 0} fallback="-">
              <For each={nodeTaints(object.spec as never)}>{(t) => <div>{t}</div>}</For>
            </Show>
          </Field>
          <Field name="Conditions" span={4}>
            <ConditionsBlock kind="Node" conditions={(object.status as { conditions?: Condition[] } | undefined)?.conditions} />
          </Field>
        </FieldGrid>
      )}
      metrics
      below={(parts) => <NodePods node={parts.ref} row={parts.row} />}
      actions={({ ref, row }) => (
        <For each={[...nodeShellEntries(ref.context, ref.name), ...nodeStateEntries([ref], [row.unschedulable === true])]}>
            {(entry) => (
              <button type="button" class="rounded border border-line px-2 py-0.5 text-xs hover:bg-soft/10" onClick={() => entry.onSelect()}>
                {entry.label}
              </button>
            )}
          </For>
      )}
    />
  );
}
