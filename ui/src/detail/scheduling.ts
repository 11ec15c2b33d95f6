// The texts of a pod spec's placement rules: node selector, affinities,
// topology spread and tolerations.

type Json = Record<string, unknown>;
const obj = (v: unknown): Json => (v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
const list = (v: unknown): Json[] => (Array.isArray(v) ? v.map(obj) : []);
const text = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.map(text) : []);

interface Expression {
  key?: string;
  operator?: string;
  values?: string[];
}

export function expressionText(e: Expression): string {
  const key = text(e.key);
  const op = text(e.operator);
  const values = texts(e.values);
  if (op === "In" || op === "NotIn") return `${key} ${op} [${values.join(", ")}]`;
  if (op === "Gt" || op === "Lt") return `${key} ${op} ${values.join(", ")}`;
  return `${key} ${op}`;
}

interface Toleration {
  key?: string;
  operator?: string;
  value?: string;
  effect?: string;
  tolerationSeconds?: number;
}

export function tolerationText(t: Toleration): string {
  const key = text(t.key) || "All Taints";
  let out = t.operator === "Exists" ? `${key}: Exists` : `${key} = ${text(t.value)}`;
  if (text(t.effect)) out += ` (${text(t.effect)})`;
  if (typeof t.tolerationSeconds === "number") out += ` for ${t.tolerationSeconds}s`;
  return out;
}

export interface SelectorView {
  labels: [string, string][];
  expressions: string[];
}

function selectorView(selector: unknown): SelectorView {
  const s = obj(selector);
  return {
    labels: Object.entries(obj(s.matchLabels)).map(([k, v]) => [k, text(v)]),
    expressions: list(s.matchExpressions).map((e) => expressionText(e as Expression)),
  };
}

export const isEmptySelector = (v: SelectorView) => v.labels.length === 0 && v.expressions.length === 0;

export interface NodeTerm {
  weight?: number;
  expressions: string[];
}

export interface PodAffinityTerm {
  weight?: number;
  topologyKey: string;
  labelSelector?: SelectorView;
  // undefined: no namespace selector; an empty selector means every namespace.
  namespaceSelector?: SelectorView;
  namespaces: string[];
}

interface SpreadConstraint {
  topologyKey: string;
  maxSkew: string;
  whenUnsatisfiable: string;
  minDomains?: string;
  nodeAffinityPolicy?: string;
  nodeTaintsPolicy?: string;
  selector?: SelectorView;
}

interface Scheduling {
  nodeSelector: [string, string][];
  nodeRequired: NodeTerm[];
  nodePreferred: NodeTerm[];
  podAffinityRequired: PodAffinityTerm[];
  podAffinityPreferred: PodAffinityTerm[];
  podAntiAffinityRequired: PodAffinityTerm[];
  podAntiAffinityPreferred: PodAffinityTerm[];
  topologySpread: SpreadConstraint[];
  tolerations: string[];
}

const nodeTermExpressions = (term: unknown) => [...list(obj(term).matchExpressions), ...list(obj(term).matchFields)].map((e) => expressionText(e as Expression));

function podTerm(term: Json, weight?: number): PodAffinityTerm {
  const t: PodAffinityTerm = { topologyKey: text(term.topologyKey), namespaces: texts(term.namespaces) };
  if (weight !== undefined) t.weight = weight;
  if (term.labelSelector !== undefined && term.labelSelector !== null) t.labelSelector = selectorView(term.labelSelector);
  if (term.namespaceSelector !== undefined && term.namespaceSelector !== null) t.namespaceSelector = selectorView(term.namespaceSelector);
  return t;
}

function podTerms(affinity: unknown): { required: PodAffinityTerm[]; preferred: PodAffinityTerm[] } {
  const a = obj(affinity);
  return {
    required: list(a.requiredDuringSchedulingIgnoredDuringExecution).map((t) => podTerm(t)),
    preferred: list(a.preferredDuringSchedulingIgnoredDuringExecution).map((t) => podTerm(obj(t.podAffinityTerm), typeof t.weight === "number" ? t.weight : undefined)),
  };
}

const optional = (v: unknown) => (v === undefined || v === null || v === "" ? undefined : text(v));

export function schedulingOf(podSpec: unknown): Scheduling {
  const spec = obj(podSpec);
  const affinity = obj(spec.affinity);
  const node = obj(affinity.nodeAffinity);
  const pod = podTerms(affinity.podAffinity);
  const anti = podTerms(affinity.podAntiAffinity);
  return {
    nodeSelector: Object.entries(obj(spec.nodeSelector)).map(([k, v]) => [k, text(v)]),
    nodeRequired: list(obj(node.requiredDuringSchedulingIgnoredDuringExecution).nodeSelectorTerms).map((t) => ({ expressions: nodeTermExpressions(t) })),
    nodePreferred: list(node.preferredDuringSchedulingIgnoredDuringExecution).map((p) => ({
      weight: typeof p.weight === "number" ? p.weight : undefined,
      expressions: nodeTermExpressions(p.preference),
    })),
    podAffinityRequired: pod.required,
    podAffinityPreferred: pod.preferred,
    podAntiAffinityRequired: anti.required,
    podAntiAffinityPreferred: anti.preferred,
    topologySpread: list(spec.topologySpreadConstraints).map((c) => ({
      topologyKey: text(c.topologyKey),
      maxSkew: text(c.maxSkew),
      whenUnsatisfiable: text(c.whenUnsatisfiable),
      minDomains: optional(c.minDomains),
      nodeAffinityPolicy: optional(c.nodeAffinityPolicy),
      nodeTaintsPolicy: optional(c.nodeTaintsPolicy),
      selector: c.labelSelector ? selectorView(c.labelSelector) : undefined,
    })),
    tolerations: list(spec.tolerations).map((t) => tolerationText(t as Toleration)),
  };
}

export function hasScheduling(s: Scheduling): boolean {
  return Object.values(s).some((v) => v.length > 0);
}
