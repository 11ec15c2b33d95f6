import { registerRowConverter, type Row, type RowConverter } from "../../watch";
import type { ReplicaRange } from "../../actions/dialogs";
import { statusColors } from "../../components/statusColor";
import { sortConditions, type Condition } from "../../detail/conditions";
import { quantityAmount } from "../../metrics/quantity";

interface MetricTarget {
  type?: string;
  averageUtilization?: number;
  averageValue?: string;
  value?: string;
}
interface MetricSource {
  name?: string;
  container?: string;
  metric?: { name?: string };
  describedObject?: { name?: string };
  target?: MetricTarget;
  current?: MetricTarget;
}
type Metric = { type?: string } & Partial<Record<"resource" | "containerResource" | "object" | "external" | "pods", MetricSource>>;

interface HpaSpec {
  scaleTargetRef?: { apiVersion?: string; kind?: string; name?: string };
  minReplicas?: number;
  maxReplicas?: number;
  metrics?: Metric[];
}
interface HpaStatus {
  currentReplicas?: number;
  desiredReplicas?: number;
  currentMetrics?: Metric[];
  conditions?: Condition[];
  lastScaleTime?: string;
}

// One metric of the autoscaler in words: what it measures, its current value and its target.
export interface HpaMetric {
  reference: string;
  metric: string;
  resource?: string;
  current?: string;
  target?: string;
  ratio?: number;
}

const SOURCE_KEY: Record<string, keyof Metric> = {
  Resource: "resource",
  ContainerResource: "containerResource",
  Object: "object",
  External: "external",
  Pods: "pods",
};

function described(metric: Metric): { reference: string; name: string; source?: MetricSource } | undefined {
  const key = SOURCE_KEY[metric?.type ?? ""];
  if (!key) return undefined;
  const source = metric[key] as MetricSource | undefined;
  switch (metric.type) {
    case "ContainerResource":
      return { reference: source?.container ?? "", name: source?.name ?? "", source };
    case "Resource":
      return { reference: "Pod", name: source?.name ?? "", source };
    case "Object":
      return { reference: source?.describedObject?.name ?? "", name: source?.metric?.name ?? "", source };
    default:
      return { reference: metric.type === "External" ? "External" : "Pods", name: source?.metric?.name ?? "", source };
  }
}

function valueText(type: string | undefined, v: MetricTarget | undefined): string | undefined {
  if (!v) return undefined;
  if (type === "AverageValue") return v.averageValue;
  if (type === "Utilization") return v.averageUtilization === undefined ? undefined : `${v.averageUtilization}%`;
  if (type === "Value") return v.value;
  return undefined;
}

const amount = (v: unknown) => quantityAmount(v) ?? NaN;

function ratioOf(type: string | undefined, current: MetricTarget | undefined, target: MetricTarget | undefined): number | undefined {
  if (!current || !target) return undefined;
  const pair =
    type === "Utilization"
      ? [current.averageUtilization ?? NaN, target.averageUtilization ?? NaN]
      : type === "AverageValue"
        ? [amount(current.averageValue), amount(target.averageValue)]
        : type === "Value"
          ? [amount(current.value), amount(target.value)]
          : [NaN, NaN];
  return pair[1] > 0 && Number.isFinite(pair[0]) ? (pair[0] / pair[1]) * 100 : undefined;
}

// The spec's metrics with their current values. The controller leaves empty entries for
// metrics it could not read, so a current entry counts only when type and name agree.
function hpaMetrics(spec: HpaSpec | undefined, status: HpaStatus | undefined): HpaMetric[] {
  const out: HpaMetric[] = [];
  (spec?.metrics ?? []).forEach((metric, i) => {
    const wanted = described(metric);
    if (!wanted) return;
    const seen = status?.currentMetrics?.[i];
    const now = seen && seen.type === metric.type ? described(seen) : undefined;
    const current = now && now.name === wanted.name && now.reference === wanted.reference ? now.source?.current : undefined;
    const targetType = wanted.source?.target?.type;
    const resource = metric.type === "Resource" || metric.type === "ContainerResource" ? wanted.name : undefined;
    out.push({
      reference: wanted.reference,
      metric: wanted.name,
      resource,
      current: valueText(targetType, current),
      target: valueText(targetType, wanted.source?.target),
      ratio: ratioOf(targetType, current, wanted.source?.target),
    });
  });
  return out;
}

const conditionOf = (status: HpaStatus | undefined, type: string) => status?.conditions?.find((c) => c?.type === type);

function hpaStatus(status: HpaStatus | undefined): string {
  const able = conditionOf(status, "AbleToScale");
  const active = conditionOf(status, "ScalingActive");
  if (able?.status === "False") return "Error";
  if (active?.status === "False") return "Inactive";
  if (!able || !active || able.status === "Unknown" || active.status === "Unknown") return "Unknown";
  const limited = conditionOf(status, "ScalingLimited");
  if (limited?.status === "True" && limited.reason !== "TooFewReplicas") return "ScalingLimited";
  const current = status?.currentReplicas;
  const desired = status?.desiredReplicas;
  if (typeof current !== "number" || typeof desired !== "number") return "Unknown";
  return desired > current ? "ScalingUp" : desired < current ? "ScalingDown" : "AtTarget";
}

interface OwnerReference {
  apiVersion?: string;
  kind?: string;
  name?: string;
}

// "{apiVersion}:{kind}:{name}" of the first owner, the empty text without one.
function ownerRefText(owners: unknown): string {
  const first = Array.isArray(owners) ? (owners[0] as OwnerReference | undefined) : undefined;
  return first ? `${first.apiVersion ?? ""}:${first.kind ?? ""}:${first.name ?? ""}` : "";
}

export const horizontalPodAutoscalerRow: RowConverter = (base, object) => {
  const spec = object.spec as HpaSpec | undefined;
  const status = object.status as HpaStatus | undefined;
  const metrics = hpaMetrics(spec, status);
  const ratios = metrics.filter((m) => m.resource === "cpu" || m.resource === "memory").flatMap((m) => (m.ratio === undefined ? [] : [m.ratio]));
  const ref = spec?.scaleTargetRef;
  return {
    ...base,
    status: hpaStatus(status),
    targetRefRaw: ref,
    targetRef: ref ? `${ref.kind ?? ""}: ${ref.name ?? ""}` : "",
    ownerRef: ownerRefText(object.metadata?.ownerReferences),
    minPods: spec?.minReplicas,
    maxPods: spec?.maxReplicas,
    replicas: status?.currentReplicas,
    desired: status?.desiredReplicas,
    targetsRaw: metrics,
    targets: ratios.length > 0 ? Math.round(Math.max(...ratios)) : undefined,
    conditions: sortConditions("HorizontalPodAutoscaler", status?.conditions)
      .unhealthy.map((c) => c.reason || c.type)
      .join(", "),
    lastScaleTime: status?.lastScaleTime,
  };
};

// The autoscaler's replica range for the range dialog.
export const hpaRange = (row: Row): ReplicaRange => ({
  min: typeof row.minPods === "number" ? row.minPods : null,
  max: typeof row.maxPods === "number" ? row.maxPods : 1,
  minField: "minReplicas",
  maxField: "maxReplicas",
});

export const horizontalPodAutoscalerStatusColors = statusColors({ AtTarget: "success", ScalingUp: "info", ScalingDown: "info", ScalingLimited: "warning", Unknown: "warning", Inactive: "muted" }, "error");

registerRowConverter("autoscaling/v2", "HorizontalPodAutoscaler", horizontalPodAutoscalerRow);
