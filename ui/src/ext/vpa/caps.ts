import { parseQuantity, type Resource } from "../../metrics/quantity";
import type { ContainerPolicy, ContainerRecommendation, ResourceValues } from "./types";

export const RESOURCES: readonly Resource[] = ["cpu", "memory"];

// A LimitRange bound: its text as written and the LimitRange that sets it.
interface CapValue {
  value: string;
  name: string;
}

interface ResourceCaps {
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
        // A bound that does not read bounds nothing.
        const read = (v: string | undefined) => (v === undefined ? undefined : parseQuantity(resource, v));
        const min = item.min?.[resource];
        const minAmount = read(min);
        if (minAmount !== undefined && (!entry.min || minAmount > read(entry.min.value)!)) entry.min = { value: min!, name };
        const max = item.max?.[resource];
        const maxAmount = read(max);
        if (maxAmount !== undefined && (!entry.max || maxAmount < read(entry.max.value)!)) entry.max = { value: max!, name };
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

function policyFor(name: string | undefined, policies: readonly ContainerPolicy[]): ContainerPolicy | undefined {
  return policies.find((p) => p?.containerName === name) ?? policies.find((p) => p?.containerName === "*");
}

const BOUNDS = ["target", "lowerBound", "upperBound"] as const;
const unit = (resource: Resource) => (resource === "cpu" ? "m" : "Ki");

// One value of a recommendation under the caps, as the admission step sets it.
function capValue(resource: Resource, received: string, caps: ResourceCaps | undefined, container: DeclaredContainer | undefined, policy: ContainerPolicy | undefined) {
  // Absent amounts read as 0; a bound that does not read bounds nothing, and
  // a target that does not read stays as received.
  const parse = (v: string | undefined) => parseQuantity(resource, v);
  const receivedAmount = parse(received);
  if (receivedAmount === undefined) return { value: received, applied: undefined };
  const limit = parse(container?.limits?.[resource] ?? caps?.defaultLimit) ?? 0;
  const request = parse(container?.requests?.[resource]) ?? 0;
  // A cap on limits and requests, brought to requests by the container's ratio.
  const scaled = (v: number): number | undefined => (limit === 0 ? undefined : request === 0 ? v : (v * request) / limit);
  let m = receivedAmount;
  let applied: AppliedCap | undefined;
  const min = caps?.min && parse(caps.min.value);
  if (caps?.min && min !== undefined) {
    const r = Math.max(min, Math.ceil(scaled(min) ?? 0));
    if (m < r) {
      m = r;
      applied = { bound: "min", ...caps.min };
    }
  }
  const maxCap = caps?.max && parse(caps.max.value);
  if (caps?.max && maxCap !== undefined) {
    const max = scaled(maxCap);
    if (max !== undefined && m > Math.floor(max)) {
      m = Math.floor(max);
      applied = { bound: "max", ...caps.max };
    }
  }
  const minAllowed = policy?.minAllowed?.[resource];
  const lowest = minAllowed === undefined ? undefined : parse(minAllowed);
  if (lowest !== undefined && m < lowest) {
    m = lowest;
    applied = undefined;
  }
  const maxAllowed = policy?.maxAllowed?.[resource];
  const highest = maxAllowed === undefined ? undefined : parse(maxAllowed);
  if (highest !== undefined && m > highest) {
    m = highest;
    applied = undefined;
  }
  if (m === receivedAmount) return { value: received, applied: undefined };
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
  if (request === undefined) return "below";
  const [amount, low, high] = [request, lower, upper].map((v) => parseQuantity(resource, v));
  if (amount === undefined || low === undefined || high === undefined) return undefined;
  if (amount < low) return "below";
  if (amount > high) return "above";
  return "within";
}
