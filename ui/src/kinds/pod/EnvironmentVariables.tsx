import { createResource, createSignal, For, Match, Show, Switch } from "solid-js";
import { getResource as getObject } from "../../command";
import { ObjectLink } from "../../detail/ObjectLink";
import { Spinner } from "../../table/ListView";
import type { ObjectRef, WatchedObject } from "../../watch";
import { decodeSecret, resolveEnv, type EnvSource, type EnvVar, type GetResource } from "./env";

const SECRET_PLACEHOLDER = "••••••••";

const getResource: GetResource = (request) => getObject({ ...request });

// A Secret's value: a placeholder until clicked; the decoded text exists only while shown.
function SecretValue(props: { value: string }) {
  const [shown, setShown] = createSignal(false);
  return (
    <button
      class={`break-all text-left font-mono text-xs ${shown() ? "" : "blur-[2px] select-none"}`}
      title={shown() ? "Hide" : "Reveal"}
      onClick={() => setShown(!shown())}
      data-testid="secret-value"
    >
      {shown() ? decodeSecret(props.value) : SECRET_PLACEHOLDER}
    </button>
  );
}

function Source(props: { source: EnvSource | undefined; objectRef: ObjectRef }) {
  return (
    <Show when={props.source}>
      {(s) => (
        <span class="flex min-w-0 flex-wrap items-baseline gap-1 text-xs text-muted" data-testid="env-source">
          <Switch>
            <Match when={s().type === "object" && (s() as Extract<EnvSource, { type: "object" }>)}>
              {(o) => (
                <>
                  <span>{o().key} of</span>
                  <span>{o().kind}</span>
                  <ObjectLink
                    to={{ context: props.objectRef.context, apiVersion: "v1", kind: o().kind, namespace: props.objectRef.namespace, name: o().name }}
                    noTruncate
                  />
                </>
              )}
            </Match>
            <Match when={s().type === "field" && (s() as Extract<EnvSource, { type: "field" }>)}>{(f) => <span class="font-mono">{f().fieldPath}</span>}</Match>
            <Match when={s().type === "resource" && (s() as Extract<EnvSource, { type: "resource" }>)}>
              {(r) => (
                <span class="font-mono">
                  {r().resource} of {r().containerName}
                  {r().divisor ? ` (divisor ${r().divisor})` : ""}
                </span>
              )}
            </Match>
          </Switch>
        </span>
      )}
    </Show>
  );
}

function Variable(props: { v: EnvVar; objectRef: ObjectRef }) {
  return (
    <div class="grid grid-cols-[minmax(8rem,1fr)_2fr_minmax(8rem,1.5fr)] items-baseline gap-3 border-b border-line/50 py-1" data-testid="env-var" data-name={props.v.name}>
      <span class="break-all font-mono text-xs text-strong">{props.v.name}</span>
      <Show when={props.v.secret} fallback={<span class="break-all font-mono text-xs" data-testid="env-value">{props.v.value}</span>}>
        <SecretValue value={props.v.value} />
      </Show>
      <Source source={props.v.source} objectRef={props.objectRef} />
    </div>
  );
}

// The variables a container starts with, resolved from their sources.
export function EnvironmentVariables(props: { pod: WatchedObject; objectRef: ObjectRef; container: string; get?: GetResource }) {
  // Resolved once per container shown: a pod's spec does not change its environment.
  const [env] = createResource(
    () => props.container,
    (container) => resolveEnv(props.pod, container, props.objectRef.context, props.get ?? getResource),
  );
  return (
    <div class="flex flex-col gap-1" data-testid="environment">
      <Show when={!env.loading} fallback={<Spinner />}>
        <Show when={(env()?.failures.length ?? 0) > 0}>
          <div class="rounded border border-status-error/40 p-2 text-xs" data-testid="env-failures">
            <div class="font-semibold text-status-error">Could not load all container Environment Variables due to:</div>
            <ul class="list-disc pl-4">
              <For each={env()?.failures}>{(f) => <li>{f}</li>}</For>
            </ul>
          </div>
        </Show>
        <For each={env()?.vars}>{(v) => <Variable v={v} objectRef={props.objectRef} />}</For>
      </Show>
    </div>
  );
}
