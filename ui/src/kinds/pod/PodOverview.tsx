import { Show } from "solid-js";
import { STATUS_TEXT, type StatusColor } from "../../components/statusColor";
import { ConditionsBlock, Field, FieldGrid } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import { ObjectLink } from "../../detail/ObjectLink";
import { SchedulingSection } from "../../detail/SchedulingSection";
import type { Condition } from "../../detail/conditions";
import { AgeCell } from "../../table/AgeCell";
import type { ObjectRef, WatchedObject } from "../../watch";
import { ContainerCards } from "./ContainerCards";
import { list, obj, text } from "./status";

function phaseColor(phase: string): StatusColor | undefined {
  if (phase === "Running") return "success";
  if (phase === "Pending") return "warning";
  return phase === "Succeeded" ? undefined : "error";
}

export function PodOverview(props: { pod: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.pod.spec);
  const status = () => obj(props.pod.status);
  const phase = () => text(status().phase);
  const reason = () => text(status().reason);
  const node = () => text(spec().nodeName);
  const account = () => text(spec().serviceAccountName);
  const link = (kind: string, name: string, namespaced: boolean) => (
    <ObjectLink to={{ context: props.objectRef.context, apiVersion: "v1", kind, name, namespace: namespaced ? props.objectRef.namespace : undefined }} />
  );
  return (
    <div class="flex flex-col gap-4 p-3" data-testid="overview">
      <MetadataPanel objectRef={props.objectRef} metadata={props.pod.metadata} />
      <FieldGrid columns={4}>
        <Field name="Phase" span={reason() ? 2 : 4}>
          <Show when={phase()} fallback="-">
            <span class={phaseColor(phase()) ? STATUS_TEXT[phaseColor(phase())!] : ""} data-testid="phase">
              {phase()}
            </span>
          </Show>
        </Field>
        <Show when={reason()}>
          <Field name="Reason" span={2}>
            <span class={STATUS_TEXT.error}>{`${reason()}: ${text(status().message)}`}</span>
          </Field>
        </Show>
        <Field name="Conditions" span={4}>
          <ConditionsBlock kind="Pod" conditions={list(status().conditions) as unknown as Condition[]} />
        </Field>
        <Field name="Start Time">
          <Show when={text(status().startTime)} fallback="-">
            {(t) => <AgeCell timestamp={t()} />}
          </Show>
        </Field>
        <Field name="Pod IP">{text(status().podIP)}</Field>
        <Field name="Node">
          <Show when={node()} fallback="-">
            {link("Node", node(), false)}
          </Show>
        </Field>
        <Field name="Service Account">
          <Show when={account()} fallback="-">
            {link("ServiceAccount", account(), true)}
          </Show>
        </Field>
        <Field name="Quality of Service (QOS)">{text(status().qosClass)}</Field>
      </FieldGrid>
      <SchedulingSection podSpec={props.pod.spec} />
      <ContainerCards pod={props.pod} objectRef={props.objectRef} />
    </div>
  );
}
