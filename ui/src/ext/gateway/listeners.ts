import { list, obj, text, type Json } from "../../kindkit/json";

interface ListenerLine {
  name: string;
  protocol: string;
  port: string;
  hostname: string;
  tlsMode: string;
  allowedKinds: string;
  allowedNamespaces: string;
  namespacesTooltip: string;
  attachedRoutes: string;
}

// Who may attach to a listener, in words.
function allowedNamespaces(allowedRoutes: Json): { from: string; tooltip: string } {
  const namespaces = obj(allowedRoutes.namespaces);
  const from = text(namespaces.from) || "Same";
  if (from === "All") return { from, tooltip: "Routes from any namespace may attach to this listener." };
  if (from === "Selector") {
    const labels = Object.entries(obj(obj(namespaces.selector).matchLabels));
    if (labels.length === 0) return { from, tooltip: "Only routes from namespaces matching the configured selector." };
    return { from, tooltip: ["Only routes from namespaces matching:", ...labels.map(([k, v]) => `• ${k}: ${text(v)}`)].join("\n") };
  }
  return { from, tooltip: "Only routes from this Gateway's own namespace may attach to this listener." };
}

export function listenerLines(object: Json): ListenerLine[] {
  const status = list(obj(object.status).listeners);
  return list(obj(object.spec).listeners).map((l) => {
    const allowed = obj(l.allowedRoutes);
    const kinds = list(allowed.kinds).map((k) => text(k.kind)).filter((k) => k !== "");
    const ns = allowedNamespaces(allowed);
    const attached = status.find((s) => text(s.name) === text(l.name))?.attachedRoutes;
    return {
      name: text(l.name),
      protocol: text(l.protocol),
      port: text(l.port),
      hostname: text(l.hostname) || "*",
      tlsMode: text(obj(l.tls).mode) || "—",
      allowedKinds: kinds.join(", ") || "All",
      allowedNamespaces: ns.from,
      namespacesTooltip: ns.tooltip,
      attachedRoutes: typeof attached === "number" ? String(attached) : "—",
    };
  });
}
