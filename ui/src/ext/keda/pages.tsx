import { createMemo, For, Show } from "solid-js";
import { DeleteButton, ScaleRangeButton } from "../../actions/PageButtons";
import { ActionBar } from "../../detail/ActionBar";
import { YamlTabContent } from "../../detail/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import { ObjectLink } from "../../detail/ObjectLink";
import { YamlBlock } from "../../detail/YamlBlock";
import { sortConditions, type Condition } from "../../detail/conditions";
import type { TabViewProps } from "../../tabs/views";
import { usePageRef } from "../../kinds/workload/pageParts";
import { list, obj, text } from "../../kindkit/workloadFields";
import { useResourceObject } from "../../watch/useResourceObject";
import type { ObjectRef } from "../../watch/types";
import { scaledObjectRange } from "./lists";
import { KEDA_VERSION, minMaxText, scaleTarget } from "./row";

const num = (v: unknown): number | undefined => (typeof v === "number" ? v : undefined);
const conditionsOf = (object: unknown) => list(obj(obj(object).status).conditions) as Condition[];

// The conditions of a related object that report a problem; nothing without one.
function NegativeConditions(props: { kind: string; object: unknown }) {
  const conditions = () => conditionsOf(props.object);
  return (
    <Show when={sortConditions(props.kind, conditions()).unhealthy.length > 0}>
      <ConditionsBlock kind={props.kind} conditions={conditions()} onlyNegative />
    </Show>
  );
}

// "Pods: {current} → {desired}", the arrow only while they differ.
export function podsText(current: number | undefined, desired: number | undefined): string {
  const now = current ?? "-";
  return current === desired ? `Pods: ${now}` : `Pods: ${now} → ${desired ?? "-"}`;
}

function ScaleTarget(props: { so: ObjectRef; spec: Record<string, unknown>; hpaName: string }) {
  const target = createMemo(() => scaleTarget(props.spec, props.so.namespace ?? ""));
  const targetRef = createMemo<ObjectRef>(() => ({ context: props.so.context, apiVersion: target().targetApiVersion, kind: target().targetKind, namespace: target().targetNamespace, name: target().targetName }));
  const deployment = useResourceObject(() => (target().targetKind === "Deployment" && target().targetName ? targetRef() : undefined));
  const hpaRef = createMemo<ObjectRef | undefined>(() =>
    props.hpaName ? { context: props.so.context, apiVersion: "autoscaling/v2", kind: "HorizontalPodAutoscaler", namespace: props.so.namespace, name: props.hpaName } : undefined,
  );
  const hpa = useResourceObject(hpaRef);
  return (
    <FieldGrid columns={2}>
      <Field name="Scale Target">
        <div class="flex flex-col gap-1" data-testid="scale-target">
          <ObjectLink to={targetRef()} text={target().target} />
          <Show when={deployment.resource}>
            {(d) => (
              <>
                <NegativeConditions kind="Deployment" object={d()} />
                <span data-testid="target-pods">{podsText(num(obj(d().status).replicas), num(obj(d().spec).replicas))}</span>
              </>
            )}
          </Show>
        </div>
      </Field>
      <Show when={hpaRef()}>
        {(ref) => (
          <Field name="Horizontal Pod Autoscaler">
            <div class="flex flex-col gap-1">
              <ObjectLink to={ref()} />
              <Show when={hpa.resource}>{(h) => <NegativeConditions kind="HorizontalPodAutoscaler" object={h()} />}</Show>
            </div>
          </Field>
        )}
      </Show>
    </FieldGrid>
  );
}

export function ScaledObjectView(props: TabViewProps) {
  const ref = usePageRef(() => props.params, KEDA_VERSION, "ScaledObject");
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const spec = () => obj(object.resource?.spec);
  const status = () => obj(object.resource?.status);
  const triggers = () => list(spec().triggers).map(obj);
  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <Show when={object.resource}>
        <ActionBar tabId={props.tabId}>
          <ScaleRangeButton object={ref()} range={scaledObjectRange(spec().minReplicaCount, spec().maxReplicaCount)} />
          <DeleteButton object={ref()} />
        </ActionBar>
      </Show>
      <DetailTabs tabs={["Overview", "YAML", { name: "Events" }]}>
        <DetailTabs.Content name="Overview">
          <Show when={object.resource}>
            <div class="flex flex-col gap-4 p-3" data-testid="overview">
              <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
              <ScaleTarget so={ref()} spec={spec()} hpaName={text(status().hpaName)} />
              <FieldGrid columns={4}>
                <Field name="Min / Max Pods">{minMaxText(num(spec().minReplicaCount), num(spec().maxReplicaCount))}</Field>
                <Field name="Conditions" span={3}>
                  <ConditionsBlock kind="ScaledObject" conditions={conditionsOf(object.resource)} />
                </Field>
                <Show when={num(spec().pollingInterval) !== undefined}>
                  <Field name="Polling Interval">{`${spec().pollingInterval}s`}</Field>
                </Show>
                <Show when={num(spec().cooldownPeriod) !== undefined}>
                  <Field name="Cooldown Period">{`${spec().cooldownPeriod}s`}</Field>
                </Show>
              </FieldGrid>
              <Show when={spec().advanced !== undefined}>
                <SubTitle name="Advanced Settings" />
                <YamlBlock value={spec().advanced} autoHeight />
              </Show>
              <For each={triggers()}>
                {(t) => (
                  <>
                    <SubTitle name={`Trigger: ${text(t.type)}`} />
                    <YamlBlock value={t.metadata ?? {}} autoHeight />
                  </>
                )}
              </For>
            </div>
          </Show>
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
