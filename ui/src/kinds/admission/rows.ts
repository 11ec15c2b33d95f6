import { statusColors } from "../../components/statusColor";
import type { LabelSelector, RowConverter } from "../../watch";

export const ADMISSION_API = "admissionregistration.k8s.io/v1";

export interface ResourceRule {
  apiGroups?: string[];
  apiVersions?: string[];
  operations?: string[];
  resources?: string[];
  scope?: string;
}
export interface MatchResources {
  resourceRules?: ResourceRule[];
  excludeResourceRules?: ResourceRule[];
  namespaceSelector?: LabelSelector;
  objectSelector?: LabelSelector;
}
export interface PolicySpec {
  matchConstraints?: MatchResources;
  matchConditions?: { name?: string; expression?: string }[];
  mutations?: { patchType?: string; applyConfiguration?: { expression?: string }; jsonPatch?: { expression?: string } }[];
  validations?: { expression?: string; reason?: string; message?: string; messageExpression?: string }[];
  variables?: { name?: string; expression?: string }[];
  failurePolicy?: string;
  reinvocationPolicy?: string;
  paramKind?: { apiVersion?: string; kind?: string };
}
export interface BindingSpec {
  policyName?: string;
  paramRef?: { name?: string; namespace?: string };
  matchResources?: MatchResources;
  validationActions?: string[];
}

const count = (v: unknown[] | undefined) => (Array.isArray(v) ? v.length : 0);
const selectorText = (s: LabelSelector | undefined) => JSON.stringify(s ?? {});
const rulesCount = (m: MatchResources | undefined) => count(m?.resourceRules) + count(m?.excludeResourceRules);

function matchFields(m: MatchResources | undefined) {
  return {
    constraintsCount: rulesCount(m),
    namespaceSelector: selectorText(m?.namespaceSelector),
    namespaceSelectorRaw: m?.namespaceSelector ?? {},
    objectSelector: selectorText(m?.objectSelector),
    objectSelectorRaw: m?.objectSelector ?? {},
  };
}

function policyFields(spec: PolicySpec | undefined) {
  return {
    ...matchFields(spec?.matchConstraints),
    conditionsCount: count(spec?.matchConditions),
    failurePolicy: spec?.failurePolicy ?? "",
    paramKind: spec?.paramKind?.kind ?? "",
  };
}

export const mutatingPolicyRow: RowConverter = (base, object) => {
  const spec = object.spec as PolicySpec | undefined;
  return { ...base, ...policyFields(spec), mutationsCount: count(spec?.mutations), reinvocationPolicy: spec?.reinvocationPolicy ?? "" };
};

export const validatingPolicyRow: RowConverter = (base, object) => {
  const spec = object.spec as PolicySpec | undefined;
  return { ...base, ...policyFields(spec), validationsCount: count(spec?.validations) };
};

// "{namespace}/{name}" when both are set, else whichever is.
export function paramRefText(ref: BindingSpec["paramRef"]): string {
  if (ref?.namespace && ref.name) return `${ref.namespace}/${ref.name}`;
  return ref?.name || ref?.namespace || "";
}

export const mutatingBindingRow: RowConverter = (base, object) => {
  const spec = object.spec as BindingSpec | undefined;
  return { ...base, policy: spec?.policyName ?? "", paramRef: paramRefText(spec?.paramRef), ...matchFields(spec?.matchResources) };
};

export const validatingBindingRow: RowConverter = (base, object) => {
  const spec = object.spec as BindingSpec | undefined;
  const actions = Array.isArray(spec?.validationActions) ? spec.validationActions.map(String) : [];
  return { ...mutatingBindingRow(base, object, undefined), validationActions: actions.join(", "), validationActionsList: actions };
};

export const failurePolicyColors = statusColors({ Fail: "error", Ignore: "info" }, "muted");
export const validationActionColors = statusColors({ Deny: "error", Warn: "warning", Audit: "info" }, "muted");
