import { createSignal, For, Show, type JSX } from "solid-js";
import { startTerminal } from "../command";
import { applicationStatusColors } from "../ext/argocd/rows";
import { certificateStatusColors } from "../ext/certmanager/rows";
import { claimStatusColors, poolStatusColors } from "../ext/karpenter/row";
import { useContexts } from "../contexts/ContextsProvider";
import type { TabViewProps } from "../tabs/views";
import { kindColumnsDef } from "../kindkit/kindList";
import { crdStatusColors } from "../kinds/customresourcedefinition/row";
import { namespaceStatusColors } from "../kinds/namespace/row";
import { NODE_LIST } from "../kinds/node/NodeList";
import { nodeStatusColors } from "../kinds/node/row";
import { persistentVolumeStatusColors } from "../kinds/persistentvolume/row";
import "../kinds/pod/row";
import { volumeAttachmentStatusColors } from "../kinds/volumeattachment/row";
import { Quantity } from "../metrics/QuantityText";
import { SmallProgress, UsageBar } from "../metrics/UsageBar";
import { ObjectLink } from "../detail/ObjectLink";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { everyChange, useResourceList, type Row } from "../watch";
import { byStatus } from "./cards";
import { Cards, useKnownKind } from "./CardGrid";
import { EmptyText, OverviewFrame, Panel, type Watched } from "./PageFrame";
import { readThreshold, THRESHOLDS } from "./settings";
import type { CardSpec, CardWatch } from "./StatusCard";
import { SLOW_PANEL_MS, throttledMemo } from "./throttled";
import { contextUsage, highUsageNodes, percentOf, type ContextUsage } from "./usage";

// Cards of kinds that extensions bring, shown when a context knows the kind.
const EXTENSION_CARDS: CardSpec[] = [
  { title: "Applications", apiVersion: "argoproj.io/v1alpha1", kind: "Application", colorOf: byStatus(applicationStatusColors) },
  { title: "Certificates", apiVersion: "cert-manager.io/v1", kind: "Certificate", colorOf: byStatus(certificateStatusColors) },
  { title: "Node Claims", apiVersion: "karpenter.sh/v1", kind: "NodeClaim", colorOf: byStatus(claimStatusColors) },
  { title: "Node Pools", apiVersion: "karpenter.sh/v1", kind: "NodePool", colorOf: byStatus(poolStatusColors) },
];

const NODES: CardSpec = { title: "Nodes", apiVersion: "v1", kind: "Node", colorOf: byStatus(nodeStatusColors) };
const NAMESPACES: CardSpec = { title: "Namespaces", apiVersion: "v1", kind: "Namespace", colorOf: byStatus(namespaceStatusColors) };
const AFTER_EXTENSIONS: CardSpec[] = [
  { title: "Persistent Volumes", apiVersion: "v1", kind: "PersistentVolume", colorOf: byStatus(persistentVolumeStatusColors) },
  { title: "Volume Attachments", apiVersion: "storage.k8s.io/v1", kind: "VolumeAttachment", colorOf: byStatus(volumeAttachmentStatusColors) },
  { title: "CRDs", apiVersion: "tessaryn/v1", kind: "CustomResourceDefinitionSummary", colorOf: byStatus(crdStatusColors), listPath: "/apiextensions.k8s.io/v1/CustomResourceDefinition" },
];

const NOT_FINISHED = [
  { key: "status.phase", op: "!=", value: "Failed" },
  { key: "status.phase", op: "!=", value: "Succeeded" },
];

function Ratio(props: { label: string; children: JSX.Element; current: number; total: number }) {
  return (
    <div class="grid grid-cols-[5rem_1fr] items-center gap-2">
      <span class="text-muted">{props.label}</span>
      <div class="flex items-center gap-2">
        <SmallProgress current={props.current} total={props.total} after={`${percentOf(props.current, props.total)}%`} />
        <span class="tabular-nums" data-testid={`usage-${props.label.toLowerCase()}`}>
          {props.children}
        </span>
      </div>
    </div>
  );
}

function ContextUsagePanel(props: { usage: ContextUsage }) {
  const u = () => props.usage;
  return (
    <div class="flex min-w-72 flex-col gap-2 rounded border border-line p-3" data-testid="context-usage" data-context={u().context}>
      <div class="flex items-center gap-2">
        <span class="font-medium">{u().context}</span>
        <button class="ml-auto rounded px-2 py-0.5 text-xs text-accent hover:bg-soft/10" onClick={() => void startTerminal({ contexts: [u().context] })}>
          Open in Terminal
        </button>
      </div>
      <div class="text-xs font-medium text-muted">Usage / Capacity</div>
      <Ratio label="CPU" current={u().cpuUsage} total={u().cpuCapacity}>
        <Quantity resource="cpu" amount={u().cpuUsage} /> / <Quantity resource="cpu" amount={u().cpuCapacity} />
      </Ratio>
      <Ratio label="Memory" current={u().memoryUsage} total={u().memoryCapacity}>
        <Quantity resource="memory" amount={u().memoryUsage} /> / <Quantity resource="memory" amount={u().memoryCapacity} />
      </Ratio>
      <div class="text-xs font-medium text-muted">Requests / Allocatable</div>
      <Ratio label="Pods" current={u().pods} total={u().podLimit}>
        {`${u().pods} / ${u().podLimit}`}
      </Ratio>
      <Ratio label="CPU" current={u().cpuRequests} total={u().cpuAllocatable}>
        <Quantity resource="cpu" amount={u().cpuRequests} /> / <Quantity resource="cpu" amount={u().cpuAllocatable} />
      </Ratio>
      <Ratio label="Memory" current={u().memoryRequests} total={u().memoryAllocatable}>
        <Quantity resource="memory" amount={u().memoryRequests} /> / <Quantity resource="memory" amount={u().memoryAllocatable} />
      </Ratio>
    </div>
  );
}

function HighUsage(props: { nodes: () => readonly Row[]; watched: Watched }) {
  const storage = diskCache();
  const [threshold, setThreshold] = createSignal(readThreshold(storage.getItem(keys.clusterOverviewThreshold)));
  const choose = (value: number) => {
    setThreshold(value);
    void storage.setItem(keys.clusterOverviewThreshold, String(value));
  };
  const high = throttledMemo(() => [props.nodes(), threshold()] as const, ([nodes, t]) => highUsageNodes(nodes, t), { period: SLOW_PANEL_MS, empty: (r) => r.length === 0 });
  const select = (
    <select class="ml-auto rounded border border-line bg-base-100 px-1 text-xs" aria-label="Threshold" value={threshold()} onChange={(e) => choose(Number(e.currentTarget.value))}>
      <For each={THRESHOLDS}>{(t) => <option value={t}>{`${t}%`}</option>}</For>
    </select>
  );
  return (
    <Panel title="High Resource Usage" testId="high-usage" extra={select} watched={props.watched}>
      <Show when={high().length > 0} fallback={<EmptyText watched={props.watched}>{`No nodes with CPU or Memory usage higher than ${threshold()}%.`}</EmptyText>}>
        <table class="w-full text-left">
          <thead class="text-xs text-muted">
            <tr>
              <th class="w-48 font-normal">CPU</th>
              <th class="w-48 font-normal">Memory</th>
              <th class="font-normal">Node</th>
            </tr>
          </thead>
          <tbody>
            <For each={high()}>
              {(n) => (
                <tr data-testid="high-usage-row" data-node={n.row.name}>
                  <td class="pr-3">
                    <UsageBar current={Number(n.row.cpuUsage ?? 0)} limit={Number(n.row.cpuCapacity ?? 0)} resource="cpu" label percentage />
                  </td>
                  <td class="pr-3">
                    <UsageBar current={Number(n.row.memoryUsage ?? 0)} limit={Number(n.row.memoryCapacity ?? 0)} resource="memory" label percentage />
                  </td>
                  <td>
                    <ObjectLink to={{ context: n.row.context, apiVersion: "v1", kind: "Node", name: n.row.name }} />
                  </td>
                </tr>
              )}
            </For>
          </tbody>
        </table>
      </Show>
    </Panel>
  );
}

export default function ClusterOverview(props: TabViewProps) {
  const contexts = useContexts();
  const known = useKnownKind();
  const noNamespaces = () => [];
  const watch: CardWatch = { contexts: contexts.selectedContextNames, namespaces: noNamespaces, isSleeping: props.isSleeping };
  const cards = () => [NODES, NAMESPACES, ...EXTENSION_CARDS.filter(known), ...AFTER_EXTENSIONS];
  const nodes = useResourceList("v1", "Node", kindColumnsDef(NODE_LIST), { contexts: contexts.selectedContextNames, namespaces: noNamespaces, isSleeping: props.isSleeping });
  const pods = useResourceList("v1", "Pod", {}, { contexts: contexts.selectedContextNames, namespaces: noNamespaces, fieldSelector: NOT_FINISHED, isSleeping: props.isSleeping });
  const usage = throttledMemo(() => [contexts.selectedContextNames(), everyChange(nodes), everyChange(pods)] as const, ([c, n, p]) => contextUsage(c, n, p), {
    period: SLOW_PANEL_MS,
    empty: (r) => r.every((u) => u.cpuCapacity === 0 && u.pods === 0),
  });
  return (
    <OverviewFrame view={props} title="Cluster Overview" tabPath="cluster" namespaced={false} refreshMetrics={nodes.refreshMetrics}>
      <Cards cards={cards()} watch={watch} />
      <Panel title="Resource Usage" testId="resource-usage" watched={{ contexts: contexts.selectedContextNames, lists: [nodes, pods] }}>
        <div class="flex flex-wrap gap-3">
          <For each={usage()}>{(u) => <ContextUsagePanel usage={u} />}</For>
        </div>
      </Panel>
      <HighUsage nodes={() => everyChange(nodes)} watched={{ contexts: contexts.selectedContextNames, lists: [nodes] }} />
    </OverviewFrame>
  );
}
