import { createMemo, For, Show } from "solid-js";
import type { TabViewProps } from "../../explorer/views";
import { StatusBadge } from "../../components/StatusBadge";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import type { Condition } from "../../detail/conditions";
import { nodeShellEntries } from "../../terminals/shellEntries";
import { everyChange, resourceCache, useResourceList, type ObjectRef, type WatchedObject } from "../../watch";
import { KindPage } from "../clusterKindPage";
import { PodChildList, podColumns } from "../clusterPods";
import { AllocationBar, allocationText } from "./cells";
import { countNodePods } from "./counts";
import { nodeStateEntries } from "./menus";
import { nodeStatusColors, nodeTaints } from "./row";

function NodePods(props: { node: ObjectRef; podLimits: number; cpuLimits: number; memoryLimits: number }) {
  const list = useResourceList("v1", "Pod", podColumns(), {
    contexts: () => [props.node.context],
    namespaces: () => [],
    fieldSelector: [{ key: "spec.nodeName", op: "=", value: props.node.name }],
  });
  const counts = createMemo(() => {
    const cache = resourceCache();
    const objects = everyChange(list).flatMap((r) => {
      const object = cache.get({ context: r.context, apiVersion: "v1", kind: "Pod", namespace: r.namespace, name: r.name });
      return object ? [{ context: r.context, object }] : [];
    });
    return countNodePods(objects).get(`${props.node.context}\u0000${props.node.name}`);
  });
  return (
    <>
      <FieldGrid>
        <SubTitle name="Utilization" />
        <Field name="CPU Allocation">
          <AllocationBar requests={counts()?.cpuRequests ?? 0} allocatable={props.cpuLimits} format={(n) => allocationText("cpu", n)} />
        </Field>
        <Field name="Memory Allocation">
          <AllocationBar requests={counts()?.memoryRequests ?? 0} allocatable={props.memoryLimits} format={(n) => allocationText("memory", n)} />
        </Field>
        <SubTitle
          name="Pods"
          aside={
            <span class="flex w-48 items-center gap-2 text-xs font-normal text-muted" data-testid="node-pod-capacity">
              <span class="h-1.5 flex-1 overflow-hidden rounded bg-soft/20">
                <span class="block h-full bg-accent" style={{ width: `${Math.min(100, ((counts()?.podCount ?? 0) / Math.max(1, props.podLimits)) * 100)}%` }} />
              </span>
              {`${counts()?.podCount ?? 0} / ${props.podLimits}`}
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
      below={({ ref, row }) => (
        <NodePods node={ref} podLimits={Number(row.podLimits) || 0} cpuLimits={Number(row.cpuLimits) || 0} memoryLimits={Number(row.memoryLimits) || 0} />
      )}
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
