import { createMemo, For, Show } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { CopyButton } from "../../detail/CopyButton";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import type { ObjectRef, WatchedObject } from "../../watch/types";
import { KindPage } from "../../kindkit/KindPage";
import { PlainTable } from "../../kindkit/PlainTable";
import { ingressPaths, pathUrlText, type IngressPath } from "./row";
import { IngressBackend, IngressUrl, pathUrl } from "./IngressUrl";
import { convertRowOf } from "../rowOf";

// The paths of each host in the order the rules name them.
export function pathsByHost(paths: IngressPath[]): [string, IngressPath[]][] {
  const hosts = new Map<string, IngressPath[]>();
  for (const p of paths) hosts.set(p.host, [...(hosts.get(p.host) ?? []), p]);
  return [...hosts];
}

function Host(props: { host: string; paths: IngressPath[]; objectRef: ObjectRef }) {
  const secret = () => props.paths[0]?.tlsSecret;
  return (
    <section class="flex flex-col gap-1" data-testid="ingress-host" data-host={props.host}>
      <h3 class="text-sm font-semibold text-strong">{`Host: ${props.host}`}</h3>
      <Show when={secret()}>
        {(name) => (
          <div class="flex items-baseline gap-1 text-sm">
            <span class="text-muted">TLS Secret:</span>
            <ObjectLink noTruncate to={{ context: props.objectRef.context, apiVersion: "v1", kind: "Secret", namespace: props.objectRef.namespace, name: name() }} />
          </div>
        )}
      </Show>
      <PlainTable titles={["Path", "URL", "Backend"]}>
          <For each={props.paths}>
            {(p) => (
              <tr class="border-t border-line" data-testid="ingress-path">
                <td class="py-1 pr-3">{p.path}</td>
                <td class="py-1 pr-3">
                  <span class="inline-flex items-center gap-1">
                    <IngressUrl path={p} />
                    <Show when={pathUrl(p)}>
                      <CopyButton text={pathUrl(p) ?? pathUrlText(p)} tooltip="Copy URL" />
                    </Show>
                  </span>
                </td>
                <td class="py-1">
                  <IngressBackend path={p} context={props.objectRef.context} namespace={props.objectRef.namespace ?? ""} pathType />
                </td>
              </tr>
            )}
          </For>
        </PlainTable>
    </section>
  );
}

function Overview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const row = createMemo(() => convertRowOf(props.object));
  const paths = () => ingressPaths((props.object.spec ?? {}) as Record<string, unknown>);
  return (
    <>
      <FieldGrid>
        <Field name="Ingress Class">{String(row().class ?? "")}</Field>
        <Field name="Load Balancers">{String(row().loadBalancers ?? "")}</Field>
        <Field name="Ports">{String(row().ports ?? "")}</Field>
      </FieldGrid>
      <For each={pathsByHost(paths())}>{([host, hostPaths]) => <Host host={host} paths={hostPaths} objectRef={props.objectRef} />}</For>
    </>
  );
}

export default function IngressView(props: TabViewProps) {
  return <KindPage view={props} apiVersion="networking.k8s.io/v1" kind="Ingress" overview={(object, ref) => <Overview object={object()} objectRef={ref} />} />;
}
