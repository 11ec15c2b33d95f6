import { Dynamic } from "solid-js/web";
import type { TabViewProps } from "../../tabs/views";
import { kindList, type KindListSpec, type KindListView } from "../../kindkit/kindList";
import { linkColumn, namedTarget, statusColumn, textColumn, type KindColumn } from "../../kindkit/cells";
import type { Row } from "../../watch";
import { AddressesCell, RulesCell } from "./cells";
import { GATEWAY_VERSION, gatewayClassStatusColors, gatewayStatusColors, routeStatusColors, type RouteKind } from "./rows";
import { useGatewayApiVersion } from "./versions";

const rulesColumn =
  (kind: string): KindColumn =>
  () => ({ title: "Rules", width: "24rem", filterable: true, lines: true, display: (row: Row) => <RulesCell kind={kind} row={row} /> });

const addressesColumn: KindColumn = () => ({
  title: "Addresses",
  filterable: true,
  lines: true,
  display: (row: Row) => <AddressesCell addresses={(row.addressList as string[] | undefined) ?? []} />,
});

export const gatewayClassListSpec: KindListSpec = {
  apiVersion: GATEWAY_VERSION,
  kind: "GatewayClass",
  namespaced: false,
  columns: {
    status: statusColumn(gatewayClassStatusColors, "7rem"),
    controllerName: textColumn("Controller", "18rem"),
    description: textColumn("Description", "18rem"),
  },
};

// Without the class column a class's page lists its gateways.
export const gatewayColumns = (withClass: boolean): Record<string, KindColumn> => ({
  status: statusColumn(gatewayStatusColors, "8rem"),
  ...(withClass ? { gatewayClassName: linkColumn("Gateway Class", namedTarget(GATEWAY_VERSION, "GatewayClass", "gatewayClassName")) } : {}),
  listeners: textColumn("Listeners", "12rem"),
  addresses: addressesColumn,
});

export const gatewayListSpec: KindListSpec = { apiVersion: GATEWAY_VERSION, kind: "Gateway", namespaced: true, columns: gatewayColumns(true) };

// A route kind's columns; a gateway's panels leave out "Gateways".
export function routeColumns(kind: RouteKind, withGateways = true): Record<string, KindColumn> {
  return {
    status: statusColumn(routeStatusColors, "8rem"),
    ...(kind !== "TCPRoute" ? { hostnames: textColumn("Hostnames", "14rem") } : {}),
    ...(withGateways ? { parentRefs: textColumn("Gateways", "12rem") } : {}),
    rules: rulesColumn(kind),
  };
}

export const routeListSpec = (kind: RouteKind, apiVersion: string, withGateways = true): KindListSpec => ({
  apiVersion,
  kind,
  namespaced: true,
  columns: routeColumns(kind, withGateways),
});

const routeLists = new Map<string, KindListView>();
export function routeList(kind: RouteKind, apiVersion: string): KindListView {
  const id = `${apiVersion}/${kind}`;
  let view = routeLists.get(id);
  if (!view) {
    view = kindList(routeListSpec(kind, apiVersion));
    routeLists.set(id, view);
  }
  return view;
}

// A route kind's list at the version the clusters serve.
const routeListView = (kind: RouteKind) => (props: TabViewProps) => {
  const apiVersion = useGatewayApiVersion(kind);
  return <Dynamic component={routeList(kind, apiVersion())} {...props} />;
};

export const GatewayClassList = kindList(gatewayClassListSpec);
export const GatewayList = kindList(gatewayListSpec);
export const HTTPRouteList = routeListView("HTTPRoute");
export const GRPCRouteList = routeListView("GRPCRoute");
export const TLSRouteList = routeListView("TLSRoute");
export const TCPRouteList = routeListView("TCPRoute");
