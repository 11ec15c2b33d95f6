import { For, Show } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { ObjectLink } from "../../detail/ObjectLink";
import type { ObjectRef, WatchedObject } from "../../watch/types";
import { KindPage } from "../../kindkit/KindPage";
import { cellClass, PlainTable } from "../../kindkit/PlainTable";
import { list, obj, text, texts } from "../../kindkit/json";
import "./row";


const CONDITIONS: [string, string, string][] = [
  ["ready", "Ready", "text-status-success"],
  ["serving", "Serving", "text-status-success"],
  ["terminating", "Terminating", "text-status-info"],
];

function Overview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const endpoints = () => list(props.object.endpoints);
  const ports = () => list(props.object.ports);
  return (
    <>
      <section class="flex flex-col gap-1" data-testid="endpoints">
        <h3 class="text-sm font-semibold text-strong">Endpoints</h3>
        <PlainTable titles={["Addresses", "Target", "Conditions", "Node"]}>
            <For each={endpoints()}>
              {(e) => {
                const target = obj(e.targetRef);
                const conditions = obj(e.conditions);
                return (
                  <tr class="border-t border-line">
                    <td class={cellClass}>
                      <div class="flex flex-col"><For each={texts(e.addresses)}>{(a) => <span>{a}</span>}</For></div>
                    </td>
                    <td class={cellClass}>
                      <Show when={text(target.name)} fallback={<span class="text-muted">-</span>}>
                        <ObjectLink
                          noTruncate
                          to={{ context: props.objectRef.context, apiVersion: text(target.apiVersion) || "v1", kind: text(target.kind), namespace: text(target.namespace) || props.objectRef.namespace, name: text(target.name) }}
                          text={`${text(target.kind)}: ${text(target.name)}`}
                        />
                      </Show>
                    </td>
                    <td class={cellClass}>
                      <span class="flex gap-2"><For each={CONDITIONS.filter(([key]) => conditions[key] === true)}>{([, label, color]) => <span class={color}>{label}</span>}</For></span>
                    </td>
                    <td class={cellClass}>
                      <Show when={text(e.nodeName)} fallback={<span class="text-muted">-</span>}>
                        <ObjectLink noTruncate to={{ context: props.objectRef.context, apiVersion: "v1", kind: "Node", name: text(e.nodeName) }} />
                      </Show>
                    </td>
                  </tr>
                );
              }}
            </For>
          </PlainTable>
      </section>
      <section class="flex flex-col gap-1" data-testid="endpoint-ports">
        <h3 class="text-sm font-semibold text-strong">Ports</h3>
        <PlainTable titles={["Port", "Name", "Protocol"]}>
            <For each={ports()}>
              {(p) => (
                <tr class="border-t border-line">
                  <td class={cellClass}>{text(p.port)}</td>
                  <td class={cellClass}>{text(p.name) || "-"}</td>
                  <td class={cellClass}>{text(p.protocol) || "TCP"}</td>
                </tr>
              )}
            </For>
          </PlainTable>
      </section>
    </>
  );
}

export default function EndpointSliceView(props: TabViewProps) {
  return <KindPage view={props} apiVersion="discovery.k8s.io/v1" kind="EndpointSlice" overview={(object, ref) => <Overview object={object()} objectRef={ref} />} />;
}
