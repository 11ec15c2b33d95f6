import { registerRowConverter, type RowConverter } from "../../watch";
import { list, obj } from "../../kindkit/json";
import { policyTypes } from "./explain";

export const networkPolicyRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const selector = obj(spec.podSelector);
  return {
    ...base,
    types: policyTypes(spec).join(", "),
    podSelector: JSON.stringify(selector),
    podSelectorRaw: selector,
    ingressRulesCount: list(spec.ingress).length,
    egressRulesCount: list(spec.egress).length,
  };
};

registerRowConverter("networking.k8s.io/v1", "NetworkPolicy", networkPolicyRow);
