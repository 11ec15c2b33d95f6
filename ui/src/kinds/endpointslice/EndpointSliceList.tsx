import { Show } from "solid-js";
import { kindList } from "../../kindkit/kindList";
import { CellLines } from "../../kindkit/cells";
import type { Row } from "../../watch";
import { endpointPortText, type EndpointPort } from "./row";

export const SHOWN_ADDRESSES = 5;

export function AddressesCell(props: { addresses: string[] }) {
  return (
    <CellLines
      each={props.addresses.slice(0, SHOWN_ADDRESSES)}
      tooltip={props.addresses.join("\n")}
      more={
        <Show when={props.addresses.length > SHOWN_ADDRESSES}>
          <span class="text-muted">{`+ ${props.addresses.length - SHOWN_ADDRESSES} more`}</span>
        </Show>
      }
    >
      {(a) => <span data-testid="endpoint-address">{a}</span>}
    </CellLines>
  );
}

export default kindList({
  apiVersion: "discovery.k8s.io/v1",
  kind: "EndpointSlice",
  namespaced: true,
  columns: {
    ipAddresses: () => ({ title: "IP Addresses", width: "8rem", filterable: true, lines: true, display: (row: Row) => <AddressesCell addresses={(row.ipAddressesRaw as string[] | undefined) ?? []} /> }),
    ports: () => ({
      title: "Ports",
      width: "10rem",
      filterable: true,
      lines: true,
      display: (row: Row) => <CellLines each={(row.portsRaw as EndpointPort[] | undefined) ?? []}>{(p) => endpointPortText(p)}</CellLines>,
    }),
  },
});
