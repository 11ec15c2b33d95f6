import { registerRowConverter, type RowConverter } from "../../watch";
import { list, text, texts } from "../../kindkit/json";

export interface EndpointPort {
  name: string;
  port: string;
  protocol: string;
}

export const endpointPortText = (p: EndpointPort) => `${p.port}/${p.protocol}${p.name ? ` (${p.name})` : ""}`;

export const endpointSliceRow: RowConverter = (base, object) => {
  const addresses = list(object.endpoints).flatMap((e) => texts(e.addresses));
  const ports: EndpointPort[] = list(object.ports).map((p) => ({ name: text(p.name), port: text(p.port), protocol: text(p.protocol) || "TCP" }));
  return {
    ...base,
    ipAddressesRaw: addresses,
    ipAddresses: addresses.join(", "),
    portsRaw: ports,
    ports: ports.map(endpointPortText).join(", "),
  };
};

registerRowConverter("discovery.k8s.io/v1", "EndpointSlice", endpointSliceRow);
