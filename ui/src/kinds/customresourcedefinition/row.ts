import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Condition } from "../../detail/conditions";

export interface CrdVersion {
  name?: string;
  served?: boolean;
  storage?: boolean;
  deprecated?: boolean;
  deprecationWarning?: string;
  schema?: { openAPIV3Schema?: unknown };
}

export interface CrdSpec {
  group?: string;
  scope?: string;
  names?: { kind?: string; shortNames?: string[] };
  versions?: CrdVersion[];
}

const HEALTHY_WHEN_TRUE = new Set(["Established", "NamesAccepted", "KubernetesAPIApprovalPolicyConformant"]);
const HEALTHY_WHEN_FALSE = new Set(["NonStructuralSchema", "Terminating"]);

function crdConditionHealthy(c: Condition): boolean {
  return (HEALTHY_WHEN_TRUE.has(c.type) && c.status === "True") || (HEALTHY_WHEN_FALSE.has(c.type) && c.status === "False");
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function unhealthyConditions(conditions: unknown): Condition[] {
  return list<Condition>(conditions).filter((c) => typeof c?.type === "string" && !crdConditionHealthy(c));
}

// The API server marks a definition being deleted with the condition type
// Terminating (reasons such as InstanceDeletionInProgress), so the type counts
// as well as the reason.
function crdStatus(unhealthy: Condition[]): string {
  if (unhealthy.length === 0) return "Active";
  if (unhealthy.some((c) => c.type === "Terminating" || c.reason === "Terminating")) return "Terminating";
  return "Pending";
}

// "{group}/{version}" of the first storage version; none without one.
export function storageApiVersion(spec: CrdSpec | undefined): string | undefined {
  const storage = list<CrdVersion>(spec?.versions).find((v) => v?.storage === true);
  return storage?.name && spec?.group ? `${spec.group}/${storage.name}` : undefined;
}

export const crdRow: RowConverter = (base, object) => {
  const spec = (object.spec ?? {}) as CrdSpec;
  const unhealthy = unhealthyConditions((object.status as { conditions?: unknown } | undefined)?.conditions);
  const row = {
    ...base,
    kind: spec.names?.kind ?? "",
    scope: spec.scope ?? "",
    versions: list(spec.versions).length,
    status: crdStatus(unhealthy),
    conditions: unhealthy.map((c) => c.reason || c.type).join(", "),
  } as ReturnType<RowConverter>;
  const apiVersion = storageApiVersion(spec);
  if (apiVersion) row.apiVersion = apiVersion;
  return row;
};

export const crdStatusColors = statusColors({ Active: "success", Pending: "warning", Terminating: "info" }, "error");

registerRowConverter("apiextensions.k8s.io/v1", "CustomResourceDefinition", crdRow);
registerRowConverter("tessaryn/v1", "CustomResourceDefinitionSummary", crdRow);
