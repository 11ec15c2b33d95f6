import { parseQuantity, type Resource } from "../../metrics/quantity";
import type { ContainerPolicy, ContainerRecommendation, ResourceValues } from "./types";

export const RESOURCES: readonly Resource[] = ["cpu", "memory"];

// A LimitRange bound: its text as written and the LimitRange that sets it.
export interface CapValue {
  value: string;
  name: string;
}

export interface ResourceCaps {
  min?: CapValue;
  max?: CapValue;
  defaultLimit?: string;
}

export type LimitCaps = Partial<Record<Resource, ResourceCaps>>;

interface LimitRangeItem {
  type?: string;
  min?: ResourceValues;
  max?: ResourceValues;
  default?: ResourceValues;
}
export interface LimitRangeObject {
  metadata?: { name?: string };
  spec?: { limits?: LimitRangeItem[] };
}

// The namespace's caps on containers: per resource the largest minimum, the
// smallest maximum and the first default limit, over every LimitRange.
export function limitCaps(limitRanges: readonly LimitRangeObject[]): LimitCaps {
  const caps: LimitCaps = {};
  for (const range of limitRanges) {
    const name = range?.metadata?.name ?? "";
    for (const item of Array.isArray(range?.spec?.limits) ? range.spec.limits : []) {
      if (item?.type !== "Container") continue;
      for (const resource of RESOURCES) {
        const entry = (caps[resource] ??= {});
        const min = item.min?.[resource];
        if (min !== undefined && (!entry.min || parseQuantity(resource, min) > parseQuantity(resource, entry.min.value))) entry.min = { value: min, name };
        const max = item.max?.[resource];
        if (max !== undefined && (!entry.max || parseQuantity(resource, max) < parseQuantity(resource, entry.max.value))) entry.max = { value: max, name };
        const byDefault = item.default?.[resource];
        if (byDefault !== undefined && entry.defaultLimit === undefined) entry.defaultLimit = byDefault;
      }
    }
  }
  return caps;
}

// The requests and limits a container declares.
export interface DeclaredContainer {
  requests?: ResourceValues;
  limits?: ResourceValues;
}

// A LimitRange cap that moved a recommended target.
export interface AppliedCap {
  bound: "min" | "max";
  name: string;
  value: string;
}

export interface CappedRecommendation {
  received: ContainerRecommendation;
  capped: ContainerRecommendation;
  // Per resource, the LimitRange cap that set the capped target.
  caps: Partial<Record<Resource, AppliedCap>>;
}

export function policyFor(name: string | undefined, policies: readonly ContainerPolicy[]): ContainerPolicy | undefined {
  return policies.find((p) => p?.containerName === name) ?? policies.find((p) => p?.containerName === "*");
}

const BOUNDS = ["target", "lowerBound", "upperBound"] as const;
const unit = (resource: Resource) => (resource === "cpu" ? "m" : "Ki");

// One value of a recommendation under the caps, as the admission step sets it.
function capValue(resource: Resource, received: string, caps: ResourceCaps | undefined, container: DeclaredContainer | undefined, policy: ContainerPolicy | undefined) {
  const parse = (v: string | undefined) => parseQuantity(resource, v);
  const limit = parse(container?.limits?.[resource] ?? caps?.defaultLimit);
  const request = parse(container?.requests?.[resource]);
  // A cap on limits and requests, brought to requests by the container's ratio.
  const scaled = (v: number): number | undefined => (limit === 0 ? undefined : request === 0 ? v : (v * request) / limit);
  let m = parse(received);
  let applied: AppliedCap | undefined;
  if (caps?.min) {
    const min = parse(caps.min.value);
    const r = Math.max(min, Math.ceil(scaled(min) ?? 0));
    if (m < r) {
      m = r;
      applied = { bound: "min", ...caps.min };
    }
  }
  if (caps?.max) {
    const max = scaled(parse(caps.max.value));
    if (max !== undefined && m > Math.floor(max)) {
      m = Math.floor(max);
      applied = { bound: "max", ...caps.max };
    }
  }
  const minAllowed = policy?.minAllowed?.[resource];
  if (minAllowed !== undefined && m < parse(minAllowed)) {
    m = parse(minAllowed);
    applied = undefined;
  }
  const maxAllowed = policy?.maxAllowed?.[resource];
  if (maxAllowed !== undefined && m > parse(maxAllowed)) {
    m = parse(maxAllowed);
    applied = undefined;
  }
  if (m === parse(received)) return { value: received, applied: undefined };
  const written = [caps?.min?.value, caps?.max?.value, minAllowed, maxAllowed].find((v) => v !== undefined && parse(v) === m);
  return { value: written ?? `${m}${unit(resource)}`, applied };
}

// A container's recommendation under the namespace's caps and its container
// policy; only the caps that moved the target are kept for display.
export function capRecommendation(
  received: ContainerRecommendation,
  policies: readonly ContainerPolicy[],
  caps: LimitCaps,
  container: DeclaredContainer | undefined,
): CappedRecommendation {
  const policy = policyFor(received.containerName, policies);
  const capped: ContainerRecommendation = { ...received };
  const applied: CappedRecommendation["caps"] = {};
  for (const bound of BOUNDS) {
    const values = received[bound];
    if (!values) continue;
    const out: ResourceValues = { ...values };
    for (const resource of RESOURCES) {
      const value = values[resource];
      if (value === undefined) continue;
      const result = capValue(resource, value, caps[resource], container, policy);
      out[resource] = result.value;
      if (bound === "target" && result.applied) applied[resource] = result.applied;
    }
    capped[bound] = out;
  }
  return { received, capped, caps: applied };
}

export type RangeJudgement = "below" | "above" | "within";

// A pod's request against the capped bounds; undefined when a bound is missing.
export function judgeRequest(resource: Resource, request: string | undefined, capped: ContainerRecommendation): RangeJudgement | undefined {
  const lower = capped.lowerBound?.[resource];
  const upper = capped.upperBound?.[resource];
  if (lower === undefined || upper === undefined) return undefined;
  if (request === undefined || parseQuantity(resource, request) < parseQuantity(resource, lower)) return "below";
  if (parseQuantity(resource, request) > parseQuantity(resource, upper)) return "above";
  return "within";
}
