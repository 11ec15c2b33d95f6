import { IconAdjustments } from "@tabler/icons-solidjs";
import { createMemo, createResource, For, Show } from "solid-js";
import { DeleteButton } from "../../actions/PageButtons";
import { StatusBadge } from "../../components/StatusBadge";
import { STATUS_TEXT } from "../../components/statusColor";
import { ActionBar } from "../../detail/ActionBar";
import { YamlTabContent } from "../../detail/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import { ObjectLink } from "../../detail/ObjectLink";
import { podSpecOf } from "../../detail/references";
import type { TabViewProps } from "../../tabs/views";
import { usePageRef } from "../../kinds/workload/pageParts";
import { resourceCache } from "../../watch/resourceCache";
import { rowConverter } from "../../watch/converters";
import { useResourceList } from "../../watch/useResourceList";
import { everyChange } from "../../watch/rowStore";
import { useResourceObject } from "../../watch/useResourceObject";
import type { LabelSelector, ObjectRef, WatchedObject } from "../../watch/types";
import { namespaceCaps } from "./limitRanges";
import { declaredContainers, recommendationModel, requestsByContainer, type RunningPod } from "./model";
import { Recommendations } from "./Recommendations";
import { modeDescription, statusDescription, targetApiVersion, updateModeOf, VPA_KIND, VPA_VERSION, vpaStatus, vpaStatusColors } from "./row";
import { Tip } from "./Tip";
import { openUpdateModeDialog } from "./UpdateModeDialog";
import type { ContainerPolicy, VpaSpec, VpaStatus } from "./types";
import "../../kinds/pod/row";

const hasRowConverter = (apiVersion: string, kind: string) => {
  try {
    rowConverter(apiVersion, kind);
    return true;
  } catch {
    return false;
  }
};

// A selector that selects something: with match labels or expressions.
export function podSelectorOf(target: WatchedObject | undefined): LabelSelector | undefined {
  const selector = (target?.spec as { selector?: LabelSelector } | undefined)?.selector;
  if (!selector || typeof selector !== "object") return undefined;
  const labels = Object.keys(selector.matchLabels ?? {}).length > 0;
  const expressions = (selector.matchExpressions ?? []).length > 0;
  return labels || expressions ? selector : undefined;
}

export function isRunningPod(pod: WatchedObject | undefined): boolean {
  const phase = (pod?.status as { phase?: string } | undefined)?.phase;
  return !!pod && phase !== "Succeeded" && phase !== "Failed" && !pod.metadata?.deletionTimestamp;
}

function ChangeModeButton(props: { onClick: () => void }) {
  return (
    <button type="button" class="flex items-center gap-1 rounded px-2 py-0.5 text-xs hover:bg-soft/10" onClick={() => props.onClick()}>
      <IconAdjustments size={14} />
      Change Update Mode
    </button>
  );
}

const POLICY_TIPS = {
  mode: "Auto: VPA manages this container. Off: VPA leaves it alone, e.g. for sidecars.",
  resources: "The resources VPA recommends and changes for this container.",
  values: "RequestsAndLimits: limits are scaled along with requests, keeping their ratio. RequestsOnly: limits are left as they are.",
  min: "VPA never recommends less than this. A recommendation held here is shown as capped.",
  max: "VPA never recommends more than this. A recommendation held here is shown as capped.",
};

const valueLines = (values: Record<string, string | undefined> | undefined) =>
  Object.entries(values ?? {})
    .filter(([, v]) => v !== undefined)
    .map(([k, v]) => `${k}: ${v}`);

function ContainerPolicies(props: { policies: ContainerPolicy[] }) {
  const cell = "px-2 py-1 text-left align-top";
  return (
    <div class="overflow-auto rounded border border-line">
      <table class="w-full text-xs" data-testid="container-policies">
        <thead class="bg-base-100 text-muted">
          <tr>
            <th class={cell}>Container</th>
            <th class={cell}><Tip tip={POLICY_TIPS.mode}>Mode</Tip></th>
            <th class={cell}><Tip tip={POLICY_TIPS.resources}>Controlled Resources</Tip></th>
            <th class={cell}><Tip tip={POLICY_TIPS.values}>Controlled Values</Tip></th>
            <th class={cell}><Tip tip={POLICY_TIPS.min}>Min Allowed</Tip></th>
            <th class={cell}><Tip tip={POLICY_TIPS.max}>Max Allowed</Tip></th>
          </tr>
        </thead>
        <tbody>
          <For each={props.policies}>
            {(p) => (
              <tr class="border-t border-line">
                <td class={cell}>
                  <Show when={p.containerName} fallback={<span class={STATUS_TEXT.warning}>No container name, applies to none</span>}>
                    {p.containerName === "*" ? "* (all other containers)" : p.containerName}
                  </Show>
                </td>
                <td class={cell}>{p.mode === "Off" ? "Off (excluded)" : "Auto (managed)"}</td>
                <td class={cell}>{(Array.isArray(p.controlledResources) && p.controlledResources.length > 0 ? p.controlledResources : ["cpu", "memory"]).join(", ")}</td>
                <td class={cell}>{p.controlledValues || "RequestsAndLimits"}</td>
                <td class={cell}><For each={valueLines(p.minAllowed)} fallback="-">{(l) => <div>{l}</div>}</For></td>
                <td class={cell}><For each={valueLines(p.maxAllowed)} fallback="-">{(l) => <div>{l}</div>}</For></td>
              </tr>
            )}
          </For>
        </tbody>
      </table>
    </div>
  );
}

// The recommendation against the workload: its template's requests, its
// running pods and the namespace's LimitRanges, when its kind is known.
function RecommendationsSection(props: { vpa: ObjectRef; spec: VpaSpec; status: VpaStatus; isSleeping: () => boolean }) {
  const targetRef = createMemo<ObjectRef | undefined>(() => {
    const ref = props.spec.targetRef;
    if (!ref?.kind || !ref.name) return undefined;
    const apiVersion = targetApiVersion(ref.kind, ref.apiVersion);
    if (!hasRowConverter(apiVersion, ref.kind)) return undefined;
    return { context: props.vpa.context, apiVersion, kind: ref.kind, namespace: props.vpa.namespace, name: ref.name };
  });
  const live = () => targetRef() !== undefined;
  const target = useResourceObject(targetRef, { isSleeping: props.isSleeping });
  const selector = createMemo(() => podSelectorOf(target.resource), undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
  const pods = useResourceList("v1", "Pod", {}, {
    contexts: () => (live() ? [props.vpa.context] : []),
    namespaces: () => [props.vpa.namespace ?? ""],
    labelSelector: selector,
    customFilter: () => selector() !== undefined,
    isSleeping: props.isSleeping,
  });
  const [caps] = createResource(
    () => (live() ? [props.vpa.context, props.vpa.namespace ?? ""] : undefined),
    ([context, namespace]) => namespaceCaps(context, namespace),
  );
  const declared = createMemo(() => (live() && target.resource ? declaredContainers(podSpecOf(targetRef()!.kind, target.resource)) : undefined));
  const running = createMemo<RunningPod[]>(() =>
    selector() === undefined
      ? []
      : everyChange(pods).flatMap((row) => {
          const pod = resourceCache().get({ context: row.context, apiVersion: "v1", kind: "Pod", namespace: row.namespace, name: row.name });
          return isRunningPod(pod) ? [{ name: row.name, namespace: row.namespace, creationTimestamp: row.creationTimestamp, requests: requestsByContainer(pod!.spec) }] : [];
        }),
  );
  const model = createMemo(() =>
    recommendationModel(
      props.status.recommendation?.containerRecommendations ?? [],
      props.spec.resourcePolicy?.containerPolicies ?? [],
      live() ? (caps()?.caps ?? {}) : {},
      declared(),
      live() ? running() : [],
    ),
  );
  return (
    <>
      <SubTitle name="Recommendations" />
      <Show when={caps()?.error}>
        {(message) => (
          <p class={`text-sm ${STATUS_TEXT.warning}`} data-testid="limitrange-error">
            {`LimitRanges could not be read: ${message()}`}
          </p>
        )}
      </Show>
      <Recommendations
        model={model()}
        mode={updateModeOf(props.spec)}
        live={live()}
        declared={(container, resource) => declared()?.get(container)?.requests?.[resource]}
        minReplicas={props.spec.updatePolicy?.minReplicas}
        evictionRequirements={(props.spec.updatePolicy?.evictionRequirements ?? []).length > 0}
        context={props.vpa.context}
      />
    </>
  );
}

export function VerticalPodAutoscalerView(props: TabViewProps) {
  const ref = usePageRef(() => props.params, VPA_VERSION, VPA_KIND);
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const spec = () => (object.resource?.spec ?? {}) as VpaSpec;
  const status = () => (object.resource?.status ?? {}) as VpaStatus;
  const conditions = () => (Array.isArray(status().conditions) ? status().conditions : undefined);
  const word = () => vpaStatus(conditions());
  const mode = () => updateModeOf(spec());
  const target = () => spec().targetRef;
  const requirements = () => spec().updatePolicy?.evictionRequirements ?? [];
  const recommenders = () => (spec().recommenders ?? []).map((r) => r?.name).filter(Boolean);
  const policies = () => spec().resourcePolicy?.containerPolicies ?? [];
  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <Show when={object.resource}>
        <ActionBar tabId={props.tabId}>
          <ChangeModeButton onClick={() => openUpdateModeDialog(ref(), mode())} />
          <DeleteButton object={ref()} />
        </ActionBar>
      </Show>
      <DetailTabs tabs={["Overview", "YAML", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <Show when={object.resource}>
            <div class="flex flex-col gap-4 p-3" data-testid="overview">
              <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
              <FieldGrid columns={4}>
                <Field name="Status">
                  <div class="flex flex-col gap-1">
                    <span><StatusBadge status={word()} colors={vpaStatusColors} /></span>
                    <span class="text-xs text-muted">{statusDescription(word(), conditions())}</span>
                  </div>
                </Field>
                <Field name="Workload" span={3}>
                  <Show when={target()?.kind && target()?.name ? target() : undefined} fallback="-">
                    {(t) => (
                      <ObjectLink
                        to={{ context: ref().context, apiVersion: targetApiVersion(t().kind!, t().apiVersion), kind: t().kind!, namespace: ref().namespace, name: t().name! }}
                        text={`${t().kind}: ${t().name}`}
                      />
                    )}
                  </Show>
                </Field>
                <Field name="Update Mode" span={2}>
                  <div class="flex flex-col gap-1">
                    <span>{`${mode()}${spec().updatePolicy?.updateMode ? "" : " (default)"}`}</span>
                    <span class="text-xs text-muted">{modeDescription(mode())}</span>
                  </div>
                </Field>
                <Show when={typeof spec().updatePolicy?.minReplicas === "number"}>
                  <Field name="Min Replicas">
                    <div class="flex flex-col gap-1">
                      <span>{String(spec().updatePolicy?.minReplicas)}</span>
                      <span class="text-xs text-muted">VPA only evicts pods while at least this many are running.</span>
                    </div>
                  </Field>
                </Show>
                <Show when={recommenders().length > 0}>
                  <Field name="Recommenders">{recommenders().join(", ")}</Field>
                </Show>
                <Show when={requirements().length > 0}>
                  <Field name="Eviction Requirements" span={2}>
                    <For each={requirements()}>{(r) => <div>{`${(r?.resources ?? []).join(", ")}: ${r?.changeRequirement ?? ""}`}</div>}</For>
                  </Field>
                </Show>
                <Field name="Conditions" span={4}>
                  <ConditionsBlock kind={VPA_KIND} conditions={conditions()} />
                </Field>
              </FieldGrid>
              <RecommendationsSection vpa={ref()} spec={spec()} status={status()} isSleeping={props.isSleeping} />
              <Show when={policies().length > 0}>
                <SubTitle name="Container Policies" />
                <ContainerPolicies policies={policies()} />
              </Show>
            </div>
          </Show>
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
