import { createMemo, For, Show } from "solid-js";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import { Quantity, type Resource } from "../../metrics";
import { Dash } from "../../table/Muted";
import { everyChange, resourceCache, useResourceList, type ObjectRef, type WatchedObject } from "../../watch";
import "../service/row";
import { commandOf, imageOf, type PodContainer } from "./containers";
import { ContainerStatus, LastRestart, Restarts, RestartReason } from "./ContainerStatus";
import { EnvironmentVariables } from "./EnvironmentVariables";
import { hasEnv } from "./env";
import { servicesReaching } from "./ports";
import { probeWords, type ProbeKind } from "./probes";
import { list, obj, text } from "./status";
import { AllocationLines, allocationOf, containerUsage, type Allocation } from "./Usage";

const PROBES: [ProbeKind, string, string][] = [
  ["startup", "Startup", "startupProbe"],
  ["liveness", "Liveness", "livenessProbe"],
  ["readiness", "Readiness", "readinessProbe"],
];

function Probe(props: { kind: ProbeKind; probe: unknown; container: PodContainer; podIP: string }) {
  const w = () => probeWords(props.kind, props.probe, props.container.spec, props.podIP);
  return (
    <div class="flex flex-col gap-0.5 text-sm" data-testid="probe" data-probe={props.kind}>
      <span class="break-all font-mono text-xs text-strong" data-testid="probe-action">{w().action}</span>
      <Show when={w().headers.length > 0}>
        <span class="text-xs text-muted">Headers:</span>
        <For each={w().headers}>{(h) => <span class="break-all font-mono text-xs">{h}</span>}</For>
      </Show>
      <span class="text-xs" data-testid="probe-timing">{w().timing}</span>
      <span class="text-xs" data-testid="probe-thresholds">{w().thresholds}</span>
    </div>
  );
}

function Ports(props: { pod: WatchedObject; objectRef: ObjectRef; container: PodContainer }) {
  const services = useResourceList("v1", "Service", {}, {
    contexts: () => [props.objectRef.context],
    namespaces: () => [props.objectRef.namespace ?? ""],
  });
  const serviceObjects = createMemo(() =>
    everyChange(services).map((r) => resourceCache().get({ context: r.context, apiVersion: "v1", kind: "Service", namespace: r.namespace, name: r.name })).filter(Boolean),
  );
  return (
    <div class="flex flex-col gap-1" data-testid="ports">
      <For each={list(props.container.spec.ports)} fallback={<Dash />}>
        {(p) => (
          <div class="flex flex-wrap items-baseline gap-2 text-sm" data-testid="container-port">
            <span class="font-mono text-xs text-strong">
              {text(p.name) ? `${text(p.name)}: ` : ""}
              {String(p.containerPort ?? "")}/{text(p.protocol) || "TCP"}
            </span>
            <For each={servicesReaching(serviceObjects(), props.pod, { containerPort: p.containerPort as number, name: text(p.name) })}>
              {(s) => (
                <ObjectLink
                  to={{ context: props.objectRef.context, apiVersion: "v1", kind: "Service", namespace: s.namespace, name: s.name }}
                  text={`${s.namespace}/${s.name}:${s.port}`}
                  noTruncate
                />
              )}
            </For>
          </div>
        )}
      </For>
    </div>
  );
}

type Json = Record<string, unknown>;
const VOLUME_REFS: Record<string, [string, string]> = {
  configMap: ["ConfigMap", "name"],
  secret: ["Secret", "secretName"],
  persistentVolumeClaim: ["PersistentVolumeClaim", "claimName"],
};

function VolumeMounts(props: { pod: WatchedObject; objectRef: ObjectRef; container: PodContainer }) {
  const volumes = () => list(obj(props.pod.spec).volumes);
  const volumeOf = (name: string) => volumes().find((v) => v.name === name);
  const typeOf = (v: Json | undefined) => (v ? Object.keys(v).find((k) => k !== "name") : undefined);
  return (
    <div class="flex flex-col gap-1" data-testid="volume-mounts">
      <For each={list(props.container.spec.volumeMounts)} fallback={<Dash />}>
        {(m) => {
          const v = volumeOf(text(m.name));
          const type = typeOf(v);
          const ref = type ? VOLUME_REFS[type] : undefined;
          const target = ref ? text(obj(v?.[type!])[ref[1]]) : "";
          return (
            <div class="grid grid-cols-[2fr_1fr_1fr_2fr] items-baseline gap-3 text-sm" data-testid="volume-mount">
              <span class="break-all font-mono text-xs text-strong">
                {text(m.mountPath)}
                {text(m.subPath) ? ` (${text(m.subPath)})` : ""}
                {m.readOnly === true ? " (read-only)" : ""}
              </span>
              <span class="text-xs text-muted">{type ?? "-"}</span>
              <span class="break-all text-xs">{text(m.name)}</span>
              <Show when={ref && target} fallback={<Dash />}>
                <ObjectLink to={{ context: props.objectRef.context, apiVersion: "v1", kind: ref![0], namespace: props.objectRef.namespace, name: target }} noTruncate />
              </Show>
            </div>
          );
        }}
      </For>
    </div>
  );
}

function UtilizationLine(props: { title: string; resource: Resource; usage: number | undefined; allocation: Allocation }) {
  return (
    <Field name={props.title}>
      <div class="flex flex-col gap-1">
        <Show when={props.usage !== undefined}>
          <span class="text-xs">
            <span class="text-muted">Usage: </span>
            <Quantity resource={props.resource} amount={props.usage!} />
          </span>
        </Show>
        <span class="text-xs text-muted">Allocation</span>
        <AllocationLines resource={props.resource} allocation={props.allocation} />
      </div>
    </Field>
  );
}

// One container of the pod: what it runs, its probes, ports, environment, mounts and usage.
export function ContainerTab(props: { pod: WatchedObject; objectRef: ObjectRef; container: PodContainer }) {
  const podIP = () => text(obj(props.pod.status).podIP);
  const c = () => props.container;
  return (
    <div class="flex flex-col gap-4 p-3" data-testid="container-tab" data-container={c().name}>
      <FieldGrid columns={4}>
        <Field name="Name">{c().name}</Field>
        <Field name="Status">
          <ContainerStatus container={c()} />
        </Field>
        <Field name="Image" span={2}>
          <span class="break-all font-mono text-xs">{imageOf(c())}</span>
        </Field>
        <Field name="Command" span={4}>
          <Show when={commandOf(c())} fallback={<Dash />}>
            <span class="break-all font-mono text-xs">{commandOf(c())}</span>
          </Show>
        </Field>
        <Field name="Restarts">
          <Restarts container={c()} />
        </Field>
        <Field name="Last Restart">
          <LastRestart container={c()} />
        </Field>
        <Field name="Restart Reason" span={2}>
          <RestartReason container={c()} />
        </Field>
        <SubTitle name="Probes" />
        <For each={PROBES}>
          {([kind, title, field]) => (
            <Field name={title} span={kind === "startup" ? 2 : 1}>
              <Show when={c().spec[field]} fallback={<Dash />}>
                {(probe) => <Probe kind={kind} probe={probe()} container={c()} podIP={podIP()} />}
              </Show>
            </Field>
          )}
        </For>
        <SubTitle name="Ports" />
        <div class="col-span-4">
          <Ports pod={props.pod} objectRef={props.objectRef} container={c()} />
        </div>
        <Show when={hasEnv(props.pod, c().name)}>
          <SubTitle name="Environment Variables" />
          <div class="col-span-4">
            <EnvironmentVariables pod={props.pod} objectRef={props.objectRef} container={c().name} />
          </div>
        </Show>
        <SubTitle name="Volume Mounts" />
        <div class="col-span-4">
          <VolumeMounts pod={props.pod} objectRef={props.objectRef} container={c()} />
        </div>
        <SubTitle name="Utilization" />
        <UtilizationLine title="CPU" resource="cpu" usage={containerUsage(props.pod, c().name, "cpu")} allocation={allocationOf(c(), "cpu")} />
        <UtilizationLine title="Memory" resource="memory" usage={containerUsage(props.pod, c().name, "memory")} allocation={allocationOf(c(), "memory")} />
        <UtilizationLine title="Ephemeral Storage" resource="memory" usage={undefined} allocation={allocationOf(c(), "memory", "ephemeral-storage")} />
      </FieldGrid>
    </div>
  );
}
