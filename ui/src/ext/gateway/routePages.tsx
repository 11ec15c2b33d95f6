import { createMemo, For, Show } from "solid-js";
import { StatusCell } from "../../components/StatusCell";
import type { Condition } from "../../detail/conditions";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import { obj, text, type Json } from "../../kindkit/json";
import type { ObjectRef, WatchedObject } from "../../watch/types";
import { BackendCell, RouteAddresses } from "./cells";
import { isObjectName } from "../../kindkit/objectName";
import { MatchingPods } from "./MatchingPods";
import { GATEWAY_VERSION, hostnamesOf, parentStatusOf, routeStatus, routeStatusColors, type RouteKind } from "./rows";
import { parentRefsOf, ruleSections, type MatchBlock, type RuleSection } from "./sections";

// One parent reference: a link to its Gateway, then the conditions its status entry reports.
function Parent(props: { route: WatchedObject; parent: Json; context: string; namespace: string }) {
  const namespace = () => text(props.parent.namespace) || props.namespace;
  const shown = () =>
    `${text(props.parent.namespace) ? `${text(props.parent.namespace)}/` : ""}${text(props.parent.name)}${text(props.parent.port) ? `:${text(props.parent.port)}` : ""}${
      text(props.parent.sectionName) ? ` → ${text(props.parent.sectionName)}` : ""
    }`;
  const isGateway = () => (text(props.parent.kind) || "Gateway") === "Gateway" && isObjectName(text(props.parent.name)) && isObjectName(namespace());
  const entry = () => parentStatusOf(props.route, props.parent);
  return (
    <div class="flex flex-col gap-1" data-testid="route-parent">
      <Show when={isGateway()} fallback={<span>{shown()}</span>}>
        <ObjectLink noTruncate to={{ context: props.context, apiVersion: GATEWAY_VERSION, kind: "Gateway", namespace: namespace(), name: text(props.parent.name) }} text={shown()} />
      </Show>
      <Show when={entry()}>{(e) => <ConditionsBlock kind="RouteParent" conditions={(Array.isArray(e().conditions) ? e().conditions : []) as Condition[]} />}</Show>
    </div>
  );
}

function Block(props: { block: MatchBlock; context: string; namespace: string }) {
  return (
    <div class="flex flex-col gap-0.5 rounded border border-line p-2 text-sm" data-testid="rule-block">
      <Show when={props.block.headers.length > 0}>
        <div>
          <span class="text-muted">Headers: </span>
          {props.block.headers.join(", ")}
        </div>
      </Show>
      <Show when={props.block.queryParams.length > 0}>
        <div>
          <span class="text-muted">Query Params: </span>
          {props.block.queryParams.join(", ")}
        </div>
      </Show>
      <div class="flex flex-wrap items-baseline gap-1">
        <span class="text-muted">→</span>
        <Show when={props.block.backends.length > 0} fallback={<BackendCell backend={undefined} context={props.context} namespace={props.namespace} />}>
          <For each={props.block.backends}>
            {(b, i) => (
              <>
                <Show when={i() > 0}>
                  <span>,</span>
                </Show>
                <BackendCell backend={b} context={props.context} namespace={props.namespace} />
              </>
            )}
          </For>
        </Show>
      </div>
    </div>
  );
}

function SectionHeader(props: { kind: RouteKind; section: RuleSection; hostnames: string[] }) {
  return (
    <div class="flex flex-wrap items-baseline gap-2 text-sm font-medium">
      <Show when={props.kind === "HTTPRoute"}>
        <RouteAddresses hostnames={props.hostnames} path={props.section.path ?? "/"} pathType={props.section.pathType} />
        <span class="text-muted">({props.section.pathType})</span>
      </Show>
      <Show when={props.kind === "GRPCRoute"}>
        <span>{props.section.method}</span>
        <Show when={props.section.matchType}>
          <span class="text-muted">({props.section.matchType})</span>
        </Show>
      </Show>
      <Show when={props.section.rule !== undefined}>
        <span>Rule {props.section.rule}</span>
      </Show>
    </div>
  );
}

export function RouteOverview(props: { kind: RouteKind; object: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.object.spec);
  const namespace = () => props.objectRef.namespace ?? "";
  const hostnames = () => hostnamesOf(spec());
  const sections = createMemo(() => ruleSections(props.kind, spec()));
  return (
    <FieldGrid>
      <Field name="Status">
        <StatusCell status={routeStatus(props.object)} colors={routeStatusColors} />
      </Field>
      <Show when={props.kind !== "TCPRoute"}>
        <Field name="Hostnames">{hostnames().join(", ") || "*"}</Field>
      </Show>
      <Field name="Gateways" span={2}>
        <Show when={parentRefsOf(spec()).length > 0} fallback="—">
          <div class="flex flex-col gap-2">
            <For each={parentRefsOf(spec())}>{(p) => <Parent route={props.object} parent={p} context={props.objectRef.context} namespace={namespace()} />}</For>
          </div>
        </Show>
      </Field>
      <SubTitle name="Rules" />
      <div class="col-span-full flex flex-col gap-3" data-testid="rule-sections">
        <For each={sections()}>
          {(section) => (
            <section class="flex flex-col gap-1" data-testid="rule-section">
              <SectionHeader kind={props.kind} section={section} hostnames={hostnames()} />
              <For each={section.blocks}>{(block) => <Block block={block} context={props.objectRef.context} namespace={namespace()} />}</For>
            </section>
          )}
        </For>
      </div>
      <Show when={props.kind === "HTTPRoute"}>
        <MatchingPods object={props.object} objectRef={props.objectRef} />
      </Show>
    </FieldGrid>
  );
}
