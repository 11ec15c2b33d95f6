import { createMemo, createSignal, For, Show } from "solid-js";
import { CollapsiblePanel } from "../components/CollapsiblePanel";
import { STATUS_TEXT } from "../components/statusColor";
import { TabLink } from "../components/TabLink";
import { useContexts } from "../contexts/ContextsProvider";
import { ObjectLink } from "../detail/ObjectLink";
import { EVENT_API_VERSION, EVENT_KIND } from "../events/row";
import type { TabViewProps } from "../tabs/views";
import { helmReleaseStatusColors, kustomizationStatusColors } from "../ext/flux/status";
import { rolloutPhaseColors } from "../ext/rollouts/rollout.fns";
import { releaseStatusColors } from "../helm/release";
import { cronJobStatusColors } from "../kinds/cronjob/row";
import { daemonSetStatusColors } from "../kinds/daemonset/row";
import "../kinds/deployment/row";
import { horizontalPodAutoscalerStatusColors } from "../kinds/horizontalpodautoscaler/row";
import { jobStatusColors } from "../kinds/job/row";
import { persistentVolumeClaimStatusColors } from "../kinds/persistentvolumeclaim/row";
import { podStatusColors } from "../kinds/pod/row";
import { podDisruptionBudgetStatusColors } from "../kinds/poddisruptionbudget/row";
import { ratioColor } from "../kinds/replicaStatus";
import { replicaSetStatusColors } from "../kinds/replicaset/row";
import { resourceQuotaStatusColors } from "../kinds/resourcequota/row";
import { statefulSetStatusColors } from "../kinds/statefulset/row";
import { UsageBar } from "../metrics/UsageBar";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { formatAge, useTicker } from "../table/age";
import { everyChange, resourceCache, useResourceList, type Row } from "../watch";
import { byStatus, filteredListPath, filterTerm } from "./cards";
import { Cards, useKnownKind } from "./CardGrid";
import { EmptyText, OverviewFrame, Panel, type Watched } from "./PageFrame";
import { recentRestarts, restartHeadersShown, restartReasonColor } from "./restarts";
import { presetByName, presetLabel, PRESET_GROUPS, readPreset, type UsagePreset } from "./settings";
import type { CardSpec, CardWatch } from "./StatusCard";
import { ABNORMAL_USAGE_MS, SLOW_PANEL_MS, throttledMemo } from "./throttled";
import { abnormalContainers, podUsageOf, type PodUsage } from "./usage";
import { plural, recentWarnings } from "./warnings";

const count = (v: unknown) => (typeof v === "number" ? v : 0);

const PODS: CardSpec = { title: "Pods", apiVersion: "v1", kind: "Pod", colorOf: byStatus(podStatusColors), period: SLOW_PANEL_MS };
const BEFORE_EXTENSIONS: CardSpec[] = [
  PODS,
  { title: "Deployments", apiVersion: "apps/v1", kind: "Deployment", colorOf: (row) => ratioColor(count(row.ready), count(row.replicas)) },
  { title: "Helm Releases", apiVersion: "helm/v1", kind: "Release", colorOf: byStatus(releaseStatusColors) },
];
const EXTENSION_CARDS: CardSpec[] = [
  { title: "Argo Rollouts", apiVersion: "argoproj.io/v1alpha1", kind: "Rollout", colorOf: byStatus(rolloutPhaseColors) },
  { title: "Flux Helm Releases", apiVersion: "helm.toolkit.fluxcd.io/v2", kind: "HelmRelease", colorOf: byStatus(helmReleaseStatusColors) },
  { title: "Kustomizations", apiVersion: "kustomize.toolkit.fluxcd.io/v1", kind: "Kustomization", colorOf: byStatus(kustomizationStatusColors) },
];
const AFTER_EXTENSIONS: CardSpec[] = [
  { title: "ReplicaSets", apiVersion: "apps/v1", kind: "ReplicaSet", colorOf: byStatus(replicaSetStatusColors) },
  { title: "DaemonSets", apiVersion: "apps/v1", kind: "DaemonSet", colorOf: byStatus(daemonSetStatusColors) },
  { title: "StatefulSets", apiVersion: "apps/v1", kind: "StatefulSet", colorOf: byStatus(statefulSetStatusColors) },
  { title: "CronJobs", apiVersion: "batch/v1", kind: "CronJob", colorOf: byStatus(cronJobStatusColors) },
  { title: "Jobs", apiVersion: "batch/v1", kind: "Job", colorOf: byStatus(jobStatusColors) },
  { title: "HPAs", apiVersion: "autoscaling/v2", kind: "HorizontalPodAutoscaler", colorOf: byStatus(horizontalPodAutoscalerStatusColors) },
  { title: "Resource Quotas", apiVersion: "v1", kind: "ResourceQuota", colorOf: byStatus(resourceQuotaStatusColors) },
  { title: "Disruption Budgets", apiVersion: "policy/v1", kind: "PodDisruptionBudget", colorOf: byStatus(podDisruptionBudgetStatusColors) },
  { title: "PVCs", apiVersion: "v1", kind: "PersistentVolumeClaim", colorOf: byStatus(persistentVolumeClaimStatusColors) },
];

const WARNINGS = [{ key: "type", op: "=", value: "Warning" }];

function RecentWarnings(props: { events: () => readonly Row[]; now: () => number; watched: Watched }) {
  // The hour moves on without any event: once a minute the panel looks again.
  const minute = useTicker(60_000);
  const warnings = throttledMemo(() => [props.events(), minute()] as const, ([events]) => recentWarnings(events, Date.now()), { period: SLOW_PANEL_MS, empty: (r) => r.sums.length === 0 });
  const extra = () => (warnings().total > 0 ? <span class="text-xs text-muted">{`${plural(warnings().total, "warning", "warnings")} in the last hour`}</span> : undefined);
  return (
    <Panel title="Recent Warnings" testId="recent-warnings" extra={extra()} watched={props.watched}>
      <Show when={warnings().sums.length > 0} fallback={<EmptyText watched={props.watched}>No warning events in the last hour.</EmptyText>}>
        <ul class="flex flex-col gap-0.5">
          <For each={warnings().sums}>
            {(w) => (
              <li class="flex gap-3" data-testid="warning-line" data-reason={w.reason}>
                <TabLink path={filteredListPath("/event", filterTerm("reason", w.reason))} class={`${STATUS_TEXT.warning} hover:underline`}>
                  {w.reason}
                </TabLink>
                <span class="tabular-nums">{`×${w.count}`}</span>
                <span class="text-muted">{`${formatAge(props.now() - Date.parse(w.lastSeen))} ago`}</span>
              </li>
            )}
          </For>
        </ul>
      </Show>
    </Panel>
  );
}

function RestartLine(props: { pod: Row; now: () => number }) {
  const reason = () => String(props.pod.lastRestartReason ?? "");
  return (
    <li class="flex gap-3" data-testid="restart-line" data-pod={props.pod.name} data-color={restartReasonColor(reason())}>
      <ObjectLink to={{ context: props.pod.context, apiVersion: "v1", kind: "Pod", namespace: props.pod.namespace, name: props.pod.name }} noTruncate />
      <span class={STATUS_TEXT[restartReasonColor(reason())]}>{reason()}</span>
      <span class="tabular-nums">{`×${count(props.pod.restarts)}`}</span>
      <span class="text-muted">{`${formatAge(props.now() - Date.parse(String(props.pod.lastRestart)))} ago`}</span>
    </li>
  );
}

function RecentRestarts(props: { pods: () => readonly Row[]; contexts: () => number; namespaces: () => number; now: () => number; watched: Watched }) {
  const minute = useTicker(60_000);
  const groups = throttledMemo(() => [props.pods(), minute()] as const, ([pods]) => recentRestarts(pods, Date.now()), { period: SLOW_PANEL_MS, empty: (r) => r.length === 0 });
  const total = () => groups().reduce((n, g) => n + g.pods.length, 0);
  const [collapsed, setCollapsed] = createSignal(new Set<string>());
  const toggle = (key: string, open: boolean) =>
    setCollapsed((s) => {
      const next = new Set(s);
      if (open) next.delete(key);
      else next.add(key);
      return next;
    });
  const extra = () => (total() > 0 ? <span class="text-xs text-muted">{`${plural(total(), "pod", "pods")} in the last hour`}</span> : undefined);
  return (
    <Panel title="Recent Restarts" testId="recent-restarts" extra={extra()} watched={props.watched}>
      <Show when={total() > 0} fallback={<EmptyText watched={props.watched}>No containers have restarted in the last hour.</EmptyText>}>
        <Show
          when={restartHeadersShown(props.contexts(), props.namespaces())}
          fallback={
            <ul class="flex flex-col gap-0.5">
              <For each={groups().flatMap((g) => g.pods)}>{(pod) => <RestartLine pod={pod} now={props.now} />}</For>
            </ul>
          }
        >
          <For each={groups()}>
            {(g) => {
              const key = `${g.context}/${g.namespace}`;
              return (
                <CollapsiblePanel title={`${g.context} · ${g.namespace}`} expanded={!collapsed().has(key)} onToggle={(open) => toggle(key, open)} testId="restart-group" headerEnd={<span class="text-xs text-muted">{plural(g.pods.length, "pod", "pods")}</span>}>
                  <ul class="flex flex-col gap-0.5 p-2">
                    <For each={g.pods}>{(pod) => <RestartLine pod={pod} now={props.now} />}</For>
                  </ul>
                </CollapsiblePanel>
              );
            }}
          </For>
        </Show>
      </Show>
    </Panel>
  );
}

function AbnormalUsage(props: { pods: () => readonly Row[]; contexts: () => number; namespaces: () => number; watched: Watched }) {
  const storage = diskCache();
  const [preset, setPreset] = createSignal<UsagePreset>(readPreset(storage.getItem(keys.workloadsOverviewSettings)));
  const choose = (name: string) => {
    const p = presetByName(name);
    if (!p) return;
    setPreset(p);
    void storage.setItem(keys.workloadsOverviewSettings, JSON.stringify(p));
  };
  // The pods' specs and per-container usage, read from the cache when the panel recomputes.
  const usagesOf = (pods: readonly Row[]) => {
    const cache = resourceCache();
    const out: PodUsage[] = [];
    for (const row of pods) {
      if (row.cpuUsage === undefined && row.memoryUsage === undefined) continue;
      const object = cache.get({ context: row.context, apiVersion: "v1", kind: "Pod", namespace: row.namespace, name: row.name });
      const usage = object && podUsageOf(object);
      if (usage) out.push(usage);
    }
    return out;
  };
  const matches = throttledMemo(() => [props.pods(), preset()] as const, ([pods, p]) => abnormalContainers(usagesOf(pods), p), { period: ABNORMAL_USAGE_MS, empty: (r) => r.length === 0 });
  const select = (
    <select class="ml-auto rounded border border-line bg-base-100 px-1 text-xs" aria-label="Usage filter" value={preset().name} onChange={(e) => choose(e.currentTarget.value)}>
      <For each={PRESET_GROUPS}>
        {(g) => (
          <optgroup label={g.label}>
            <For each={g.presets}>{(p) => <option value={p.name}>{presetLabel(p)}</option>}</For>
          </optgroup>
        )}
      </For>
    </select>
  );
  const withNamespace = () => props.namespaces() !== 1;
  const emptyText = () => `No containers with usage ${preset().operator} than ${preset().value}% of ${preset().target}.`;
  return (
    <Panel title="Abnormal Resource Usage" testId="abnormal-usage" extra={select} watched={props.watched}>
      <Show when={matches().length > 0} fallback={<EmptyText watched={props.watched}>{emptyText()}</EmptyText>}>
        <table class="w-full text-left">
          <thead class="text-xs text-muted">
            <tr>
              <th class="font-normal">Pod</th>
              <Show when={props.contexts() > 1}>
                <th class="font-normal">Context</th>
              </Show>
              <th class="font-normal">Container</th>
              <th class="w-48 font-normal">CPU</th>
              <th class="w-48 font-normal">Memory</th>
            </tr>
          </thead>
          <tbody>
            <For each={matches()}>
              {(m) => (
                <tr data-testid="abnormal-row" data-pod={m.pod} data-container={m.container}>
                  <td>
                    <ObjectLink to={{ context: m.context, apiVersion: "v1", kind: "Pod", namespace: m.namespace, name: m.pod }} text={withNamespace() ? `${m.namespace}/${m.pod}` : m.pod} />
                  </td>
                  <Show when={props.contexts() > 1}>
                    <td>{m.context}</td>
                  </Show>
                  <td>{m.container}</td>
                  <td class="pr-3">
                    <Show when={m.cpuUsage !== undefined} fallback="-">
                      <UsageBar current={m.cpuUsage!} {...(preset().target === "limit" ? { limit: m.cpuReference } : { requests: m.cpuReference })} resource="cpu" label percentage />
                    </Show>
                  </td>
                  <td class="pr-3">
                    <Show when={m.memoryUsage !== undefined} fallback="-">
                      <UsageBar current={m.memoryUsage!} {...(preset().target === "limit" ? { limit: m.memoryReference } : { requests: m.memoryReference })} resource="memory" label percentage />
                    </Show>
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

export default function WorkloadOverview(props: TabViewProps) {
  const contexts = useContexts();
  const known = useKnownKind();
  const namespaces = createMemo(() => props.namespaces(), undefined, { equals: (a, b) => a.length === b.length && a.every((n, i) => n === b[i]) });
  const watch: CardWatch = { contexts: contexts.selectedContextNames, namespaces, isSleeping: props.isSleeping };
  const cards = () => [...BEFORE_EXTENSIONS, ...EXTENSION_CARDS.filter(known), ...AFTER_EXTENSIONS];
  const pods = useResourceList("v1", "Pod", {}, { contexts: contexts.selectedContextNames, namespaces, isSleeping: props.isSleeping });
  const events = useResourceList(EVENT_API_VERSION, EVENT_KIND, {}, { contexts: contexts.selectedContextNames, namespaces, fieldSelector: WARNINGS, isSleeping: props.isSleeping });
  const now = useTicker(1000);
  const contextCount = () => contexts.selectedContextNames().length;
  const namespaceCount = () => namespaces().length;
  const podsWatched: Watched = { contexts: contexts.selectedContextNames, lists: [pods] };
  return (
    <OverviewFrame view={props} title="Workloads Overview" tabPath="workload" namespaced refreshMetrics={pods.refreshMetrics}>
      <Cards cards={cards()} watch={watch} />
      <div class="grid grid-cols-1 gap-4 xl:grid-cols-2">
        <RecentWarnings events={() => everyChange(events)} now={now} watched={{ contexts: contexts.selectedContextNames, lists: [events] }} />
        <RecentRestarts pods={() => everyChange(pods)} contexts={contextCount} namespaces={namespaceCount} now={now} watched={podsWatched} />
      </div>
      <AbnormalUsage pods={() => everyChange(pods)} contexts={contextCount} namespaces={namespaceCount} watched={podsWatched} />
    </OverviewFrame>
  );
}
