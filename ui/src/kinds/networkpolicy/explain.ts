import { selectorText, type SelectorExpression } from "../../detail/conditions";
import { labelPairs, list, obj, text, texts, type Json } from "../../kindkit/json";

export type Direction = "ingress" | "egress";

const WORDS = {
  ingress: { type: "Ingress", from: "from", sources: "sources", traffic: "ingress" },
  egress: { type: "Egress", from: "to", sources: "destinations", traffic: "egress" },
};

// The types the server fills in when a policy names none.
export function policyTypes(spec: Json): string[] {
  const given = texts(spec.policyTypes);
  if (Array.isArray(spec.policyTypes) && given.length > 0) return given;
  return list(spec.egress).length > 0 ? ["Ingress", "Egress"] : ["Ingress"];
}

export function labelSelectorText(selector: unknown, empty: string): string {
  const s = obj(selector);
  const parts = [...labelPairs(s.matchLabels), ...list(s.matchExpressions).map((e) => selectorText(e as unknown as SelectorExpression))];
  return parts.length > 0 ? parts.join(", ") : empty;
}

function peerText(peer: Json, namespace: string): string[] {
  const ip = obj(peer.ipBlock);
  if (peer.ipBlock !== undefined) {
    const except = texts(ip.except);
    return [`CIDR ${text(ip.cidr)}${except.length > 0 ? ` (except: ${except.join(", ")})` : ""}`];
  }
  const pods = () => labelSelectorText(peer.podSelector, "All Pods");
  const namespaces = () => labelSelectorText(peer.namespaceSelector, "All Namespaces");
  if (peer.namespaceSelector !== undefined && peer.podSelector !== undefined) return [`Pods matching ${pods()}`, `In namespace matching ${namespaces()}`];
  if (peer.namespaceSelector !== undefined) return [`Any pod in namespaces matching ${namespaces()}`];
  return [`Any pod in the ${namespace} namespace matching ${pods()}`];
}

const portRuleText = (p: Json) => `${text(p.port)}${p.endPort !== undefined ? `-${text(p.endPort)}` : ""}${p.protocol ? `/${text(p.protocol)}` : ""}`;

interface RuleCard {
  peers: string[][];
  // Empty for every port.
  ports: string[];
}

type Explanation =
  | { state: "unaffected"; text: string }
  | { state: "rules"; text: string; rules: RuleCard[]; allPeers: string; allPorts: string; somePorts: string }
  | { state: "isolated"; text: string; note: string };

export function explain(spec: Json, namespace: string, direction: Direction): Explanation {
  const w = WORDS[direction];
  if (!policyTypes(spec).includes(w.type)) return { state: "unaffected", text: `Not affecting ${w.traffic} traffic.` };
  const rules = list(spec[direction]);
  if (rules.length === 0)
    return { state: "isolated", text: `Selected pods are isolated for ${w.traffic} connectivity.`, note: `NOTE: Other network policies may allow ${w.traffic} traffic.` };
  const peersKey = direction === "ingress" ? "from" : "to";
  return {
    state: "rules",
    text: `${w.type} traffic for matching pods is allowed ${w.from}:`,
    rules: rules.map((r) => ({ peers: list(r[peersKey]).map((p) => peerText(p, namespace)), ports: list(r.ports).map(portRuleText) })),
    allPeers: `All ${w.sources} are allowed.`,
    allPorts: "All ports are allowed.",
    somePorts: "Only connections to ports:",
  };
}
