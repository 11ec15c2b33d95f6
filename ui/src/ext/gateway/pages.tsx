import { For, Show, type JSX } from "solid-js";
import { CopyButton } from "../../detail/CopyButton";
import type { Condition } from "../../detail/conditions";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { useDetailView } from "../../detail/viewContext";
import type { TabViewProps } from "../../tabs/views";
import { StatusCell } from "../../components/StatusCell";
import { list, obj, text, type Json } from "../../kindkit/json";
import { kindColumnsDef } from "../../kindkit/kindList";
import { KindPage } from "../../kindkit/KindPage";
import { ConnectionIndicator } from "../../connection/ConnectionIndicator";
import { useResourceList } from "../../watch/useResourceList";
import type { ObjectRef, WatchedObject } from "../../watch/types";
import { EmbeddedList } from "./EmbeddedList";
import { gatewayColumns } from "./lists";
import { listenerLines } from "./listeners";
import { RoutePanels } from "./RoutePanels";
import { RouteOverview } from "./routePages";
import { GATEWAY_VERSION, gatewayAddresses, gatewayClassStatus, gatewayClassStatusColors, type RouteKind } from "./rows";
import { useGatewayApiVersion } from "./versions";

export const conditionsOf = (object: Json) => list(obj(object.status).conditions) as unknown as Condition[];

const orDash = (v: string) => v || "—";

function GatewayClassOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.object.spec);
  return (
    <FieldGrid>
      <Field name="Status">
        <StatusCell status={gatewayClassStatus(props.object)} colors={gatewayClassStatusColors} />
      </Field>
      <Field name="Controller">{orDash(text(spec().controllerName))}</Field>
      <Field name="Description" span={2}>
        {orDash(text(spec().description))}
      </Field>
      <Field name="Conditions" span={4}>
        <ConditionsBlock kind="GatewayClass" conditions={conditionsOf(props.object)} />
      </Field>
      <ClassGateways objectRef={props.objectRef} />
    </FieldGrid>
  );
}

let classGatewayColumns: ReturnType<typeof kindColumnsDef> | undefined;

// The gateways of a class, over every namespace of the class's context.
function ClassGateways(props: { objectRef: ObjectRef }) {
  const view = useDetailView();
  const columns = (classGatewayColumns ??= kindColumnsDef({ apiVersion: GATEWAY_VERSION, kind: "Gateway", namespaced: true, columns: gatewayColumns(false) }));
  const gateways = useResourceList(GATEWAY_VERSION, "Gateway", columns, {
    contexts: () => [props.objectRef.context],
    namespaces: () => [],
    customFilter: (row) => row.gatewayClassName === props.objectRef.name,
    initialSort: { by: "name", dir: "asc" },
    isSleeping: view.isSleeping,
  });
  return (
    <>
      <SubTitle
        name="Gateways"
        aside={
          <ConnectionIndicator contexts={[props.objectRef.context]} perContext={gateways.status.perContext} showing={gateways.state.rows.length > 0} restart={() => gateways.restart()} />
        }
      />
      <div class="col-span-full h-64" data-testid="class-gateways">
        <EmbeddedList listId="GatewayClass-gateways" apiVersion={GATEWAY_VERSION} kind="Gateway" columnsDef={columns} list={gateways} rows={gateways.state.rows} />
      </div>
    </>
  );
}

function Addresses(props: { object: WatchedObject }) {
  return (
    <Show when={gatewayAddresses(props.object).length > 0} fallback={<span class="text-status-warning">Pending</span>}>
      <div class="flex flex-col" data-testid="gateway-addresses">
        <For each={gatewayAddresses(props.object)}>
          {(a) => (
            <span class="group flex items-center gap-1">
              <span>{a}</span>
              <span class="invisible group-hover:visible">
                <CopyButton text={a} tooltip="Copy Address" />
              </span>
            </span>
          )}
        </For>
      </div>
    </Show>
  );
}

const HEADERS = ["Name", "Protocol", "Port", "Hostname", "TLS Mode", "Allowed Kinds", "Allowed Namespaces", "Attached Routes"];

function Listeners(props: { object: WatchedObject }) {
  return (
    <div class="col-span-full overflow-x-auto">
      <table class="w-full text-sm" data-testid="listeners">
        <thead>
          <tr class="text-left text-xs text-muted">
            <For each={HEADERS}>{(h) => <th class="px-2 py-1 font-normal">{h}</th>}</For>
          </tr>
        </thead>
        <tbody>
          <For each={listenerLines(props.object)}>
            {(l) => (
              <tr class="border-t border-line" data-testid="listener">
                <td class="px-2 py-1">{l.name}</td>
                <td class="px-2 py-1">{l.protocol}</td>
                <td class="px-2 py-1">{l.port}</td>
                <td class="px-2 py-1">{l.hostname}</td>
                <td class="px-2 py-1">{l.tlsMode}</td>
                <td class="px-2 py-1">{l.allowedKinds}</td>
                <td class="px-2 py-1">
                  <span class="cursor-help underline decoration-dotted" title={l.namespacesTooltip} data-testid="allowed-namespaces">
                    {l.allowedNamespaces}
                  </span>
                </td>
                <td class="px-2 py-1">{l.attachedRoutes}</td>
              </tr>
            )}
          </For>
        </tbody>
      </table>
    </div>
  );
}

function GatewayOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  return (
    <FieldGrid>
      <Field name="Addresses" span={4}>
        <Addresses object={props.object} />
      </Field>
      <SubTitle name="Listeners" />
      <Listeners object={props.object} />
      <SubTitle name="Routes" />
      <RoutePanels context={props.objectRef.context} namespace={props.objectRef.namespace ?? ""} name={props.objectRef.name} />
    </FieldGrid>
  );
}

const page =
  (kind: string, Overview: (props: { object: WatchedObject; objectRef: ObjectRef }) => JSX.Element, deletable: boolean) =>
  (props: TabViewProps) => (
    <KindPage view={props} apiVersion={GATEWAY_VERSION} kind={kind} deletable={deletable} overview={(object, ref) => <Overview object={object()} objectRef={ref} />} />
  );

export const GatewayClassView = page("GatewayClass", GatewayClassOverview, false);
export const GatewayView = page("Gateway", GatewayOverview, true);

// A route's page, at the version the clusters serve its kind.
const routePage = (kind: RouteKind) => (props: TabViewProps) => {
  const apiVersion = useGatewayApiVersion(kind);
  return (
    <Show when={apiVersion()} keyed>
      {(v) => <KindPage view={props} apiVersion={v} kind={kind} deletable overview={(object, ref) => <RouteOverview kind={kind} object={object()} objectRef={ref} />} />}
    </Show>
  );
};

export const HTTPRouteView = routePage("HTTPRoute");
export const GRPCRouteView = routePage("GRPCRoute");
export const TLSRouteView = routePage("TLSRoute");
export const TCPRouteView = routePage("TCPRoute");
