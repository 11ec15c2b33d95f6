import { For, Match, Show, Switch } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import type { WatchedObject } from "../../watch/types";
import { KindPage } from "../../kindkit/KindPage";
import { obj } from "../../kindkit/json";
import { explain, labelSelectorText, policyTypes, type Direction } from "./explain";
import "./row";

function Column(props: { object: WatchedObject; direction: Direction; title: string }) {
  const e = () => explain(obj(props.object.spec), props.object.metadata?.namespace ?? "", props.direction);
  return (
    <section class="flex min-w-0 flex-1 flex-col gap-2 text-sm" data-testid={`policy-${props.direction}`}>
      <h3 class="font-semibold text-strong">{props.title}</h3>
      <Switch>
        <Match when={e().state === "unaffected"}>
          <span class="text-muted">{e().text}</span>
        </Match>
        <Match when={e().state === "isolated" && e()}>
          {(x) => (
            <>
              <span class="text-status-warning">{x().text}</span>
              <span class="text-muted">{(x() as { note: string }).note}</span>
            </>
          )}
        </Match>
        <Match when={e().state === "rules" && (e() as Extract<ReturnType<typeof explain>, { state: "rules" }>)}>
          {(x) => (
            <>
              <span>{x().text}</span>
              <For each={x().rules}>
                {(rule) => (
                  <div class="flex flex-col gap-1 rounded border border-line p-2" data-testid="policy-rule">
                    <Show when={rule.peers.length > 0} fallback={<span>{x().allPeers}</span>}>
                      <ul class="list-disc pl-4">
                        <For each={rule.peers}>{(peer) => <li><For each={peer}>{(line) => <div>{line}</div>}</For></li>}</For>
                      </ul>
                    </Show>
                    <Show when={rule.ports.length > 0} fallback={<span class="text-muted">{x().allPorts}</span>}>
                      <span class="text-muted">{x().somePorts}</span>
                      <For each={rule.ports}>{(p) => <span class="pl-4">{p}</span>}</For>
                    </Show>
                  </div>
                )}
              </For>
            </>
          )}
        </Match>
      </Switch>
    </section>
  );
}

function Overview(props: { object: WatchedObject }) {
  const spec = () => obj(props.object.spec);
  return (
    <>
      <FieldGrid>
        <Field name="Policy Types">
          <div class="flex flex-col"><For each={policyTypes(spec())}>{(t) => <span>{t}</span>}</For></div>
        </Field>
        <Field name="Pod Selector">{labelSelectorText(spec().podSelector, "All Pods")}</Field>
      </FieldGrid>
      <div class="flex gap-4">
        <Column object={props.object} direction="ingress" title="Ingress" />
        <Column object={props.object} direction="egress" title="Egress" />
      </div>
    </>
  );
}

export default function NetworkPolicyView(props: TabViewProps) {
  return <KindPage view={props} apiVersion="networking.k8s.io/v1" kind="NetworkPolicy" overview={(object) => <Overview object={object()} />} />;
}
