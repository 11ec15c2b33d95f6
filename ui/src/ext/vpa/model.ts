import { parseQuantity, type Resource } from "../../metrics/quantity";
import { capRecommendation, judgeRequest, RESOURCES, type CappedRecommendation, type DeclaredContainer, type LimitCaps, type RangeJudgement } from "./caps";
import type { ContainerPolicy, ContainerRecommendation, ResourceValues } from "./types";

// A running pod as the recommendations table reads it.
export interface RunningPod {
  name: string;
  namespace: string;
  creationTimestamp: string;
  requests: Map<string, ResourceValues>;
}

export interface ContainerColumns {
  name: string;
  resources: Resource[];
  rec: CappedRecommendation;
  // The received target differs from the uncapped one, per resource.
  policyCapped: Partial<Record<Resource, string>>;
}

export interface PodCell {
  request?: string;
  judgement?: RangeJudgement;
}

interface PodLine {
  pod: RunningPod;
  cells: PodCell[][];
  outside: number;
}

export interface RecommendationModel {
  containers: ContainerColumns[];
  pods: PodLine[];
  // Pods with at least one request outside the range.
  outsidePods: number;
}

const present = (values: ResourceValues | undefined, resource: Resource) => values?.[resource] !== undefined;

function resourcesOf(r: ContainerRecommendation): Resource[] {
  return RESOURCES.filter((res) => [r.target, r.lowerBound, r.upperBound, r.uncappedTarget].some((v) => present(v, res)));
}

export function recommendationModel(
  recommendations: readonly ContainerRecommendation[],
  policies: readonly ContainerPolicy[],
  caps: LimitCaps,
  declared: Map<string, DeclaredContainer> | undefined,
  pods: readonly RunningPod[],
): RecommendationModel {
  const containers: ContainerColumns[] = recommendations
    .filter((r) => r && typeof r === "object")
    .map((r) => {
      const resources = resourcesOf(r);
      const policyCapped: ContainerColumns["policyCapped"] = {};
      for (const res of resources) {
        const target = r.target?.[res];
        const uncapped = r.uncappedTarget?.[res];
        if (target !== undefined && uncapped !== undefined && parseQuantity(res, target) !== parseQuantity(res, uncapped)) policyCapped[res] = uncapped;
      }
      return { name: r.containerName ?? "", resources, rec: capRecommendation(r, policies, caps, declared?.get(r.containerName ?? "")), policyCapped };
    })
    .filter((c) => c.resources.length > 0);
  const lines = pods.map((pod) => {
    let outside = 0;
    const cells = containers.map((c) =>
      c.resources.map((res) => {
        const request = pod.requests.get(c.name)?.[res];
        const judgement = judgeRequest(res, request, c.rec.capped);
        if (judgement === "below" || judgement === "above") outside++;
        return { request, judgement };
      }),
    );
    return { pod, cells, outside };
  });
  lines.sort((a, b) => b.outside - a.outside || a.pod.name.localeCompare(b.pod.name));
  return { containers, pods: lines, outsidePods: lines.filter((l) => l.outside > 0).length };
}

// How many pod lines show before "Show … more": every pod out of range, at least 10.
const SHOWN_PODS = 10;
export const shownPodCount = (model: RecommendationModel) => Math.max(SHOWN_PODS, model.outsidePods);

export const morePodsText = (n: number) => `Show ${n} more ${n === 1 ? "pod" : "pods"} within the range`;

// The requests a pod's containers declare, by container name.
export function requestsByContainer(spec: unknown): Map<string, ResourceValues> {
  const out = new Map<string, ResourceValues>();
  for (const c of containersOf(spec)) out.set(c.name, c.resources.requests ?? {});
  return out;
}

export function declaredContainers(spec: unknown): Map<string, DeclaredContainer> {
  const out = new Map<string, DeclaredContainer>();
  for (const c of containersOf(spec)) out.set(c.name, c.resources);
  return out;
}

interface ContainerLike {
  name: string;
  resources: DeclaredContainer;
}

function containersOf(spec: unknown): ContainerLike[] {
  const s = (spec ?? {}) as { initContainers?: unknown; containers?: unknown };
  const all = [...(Array.isArray(s.initContainers) ? s.initContainers : []), ...(Array.isArray(s.containers) ? s.containers : [])] as { name?: unknown; resources?: DeclaredContainer }[];
  return all.filter((c) => typeof c?.name === "string").map((c) => ({ name: c.name as string, resources: c.resources ?? {} }));
}
