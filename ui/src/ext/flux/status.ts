import { statusColors, type StatusColors } from "../../components/statusColor";
import type { Condition } from "../../detail/conditions";
import { list, obj, text, type Json } from "../../kindkit/workloadFields";

// The toolkit's four kinds, by the versions this client reads.
export const HELM_RELEASE = { apiVersion: "helm.toolkit.fluxcd.io/v2", kind: "HelmRelease" } as const;
export const KUSTOMIZATION = { apiVersion: "kustomize.toolkit.fluxcd.io/v1", kind: "Kustomization" } as const;
export const GIT_REPOSITORY = { apiVersion: "source.toolkit.fluxcd.io/v1", kind: "GitRepository" } as const;
export const HELM_REPOSITORY = { apiVersion: "source.toolkit.fluxcd.io/v1", kind: "HelmRepository" } as const;

const SOURCE_API_VERSION = "source.toolkit.fluxcd.io/v1";

// The retrying state is no news of its own: the Ready condition tells more.
const RETRY = "ProgressingWithRetry";

const conditionOf = (status: unknown, type: string): Condition | undefined =>
  list(obj(status).conditions).find((c): c is Condition => text(obj(c).type) === type) as Condition | undefined;

const reconcilingReason = (status: unknown): string | undefined => {
  const reason = text(conditionOf(status, "Reconciling")?.reason);
  return reason !== "" && reason !== RETRY ? reason : undefined;
};

const readyReason = (status: unknown): string => text(conditionOf(status, "Ready")?.reason) || "Unknown";

// A failed Ready outranks a reconciliation in progress: the release is broken either way.
export function helmReleaseStatus(status: unknown): string {
  const ready = conditionOf(status, "Ready");
  if (ready?.status === "False") return readyReason(status);
  return reconcilingReason(status) ?? (ready?.status === "True" ? "Deployed" : readyReason(status));
}

export function kustomizationStatus(status: unknown): string {
  return reconcilingReason(status) ?? (conditionOf(status, "Ready")?.status === "True" ? "Ready" : readyReason(status));
}

export function sourceStatus(status: unknown): string {
  return reconcilingReason(status) ?? readyReason(status);
}

// OCI repositories are not fetched by the controller, so they never report readiness.
export function helmRepositoryStatus(spec: unknown, status: unknown): string {
  return text(obj(spec).type) === "oci" ? "Succeeded" : sourceStatus(status);
}

export const helmReleaseStatusColors: StatusColors = statusColors({ Deployed: "success", Reconciling: "info", Progressing: "info", [RETRY]: "warning" }, "error");
export const kustomizationStatusColors: StatusColors = statusColors(
  { Ready: "success", ReconciliationSucceeded: "success", Reconciling: "info", Progressing: "info", [RETRY]: "warning" },
  "error",
);
export const sourceStatusColors: StatusColors = statusColors({ Succeeded: "success", Reconciling: "info", Progressing: "info", [RETRY]: "info" }, "error");

// The object a Flux object takes its content from.
export interface SourceRef {
  apiVersion: string;
  kind: string;
  name: string;
  namespace?: string;
}

function sourceRefOf(v: unknown): SourceRef | undefined {
  const ref = obj(v);
  const kind = text(ref.kind);
  const name = text(ref.name);
  if (kind === "" || name === "") return undefined;
  return { apiVersion: text(ref.apiVersion) || SOURCE_API_VERSION, kind, name, namespace: text(ref.namespace) || undefined };
}

// A release names its chart's source in the chart template, or points at a chart object.
export function helmReleaseSource(spec: unknown): SourceRef | undefined {
  const s = obj(spec);
  return sourceRefOf(obj(obj(s.chart).spec).sourceRef) ?? sourceRefOf(s.chartRef);
}

export const kustomizationSource = (spec: unknown): SourceRef | undefined => sourceRefOf(obj(spec).sourceRef);

export const sourceText = (ref: SourceRef | undefined): string => (ref ? `${ref.kind}/${ref.name}` : "");

export function helmReleaseChart(spec: unknown): string {
  const s = obj(spec);
  return text(obj(obj(s.chart).spec).chart) || text(obj(s.chartRef).name);
}

// When the deployed revision of the release was installed.
export function lastDeployed(status: unknown): string | undefined {
  const entry = list(obj(status).history).find((h) => text(obj(h).status) === "deployed");
  return text(obj(entry).lastDeployed) || undefined;
}

const REF_KEYS = [
  ["branch", "Branch"],
  ["tag", "Tag"],
  ["semver", "SemVer"],
  ["commit", "Commit"],
] as const;

// The parts of a repository's `spec.ref` that are set, in the order the controller prefers them.
export function gitRefs(spec: unknown): { label: string; value: string }[] {
  const ref: Json = obj(obj(spec).ref);
  return REF_KEYS.flatMap(([key, label]) => (text(ref[key]) ? [{ label, value: text(ref[key]) }] : []));
}

export const gitRef = (spec: unknown): string => gitRefs(spec)[0]?.value ?? "";

// One object a Kustomization or release applied, from its inventory entry.
type InventoryEntry =
  | { id: string; apiVersion: string; kind: string; namespace?: string; name: string }
  // An id that does not read as "{namespace}_{name}_{group}_{kind}", shown as it stands.
  | { id: string; text: string };

// The name may itself hold underscores (a ClusterRole "system:controller" is
// written "system__controller"): it is every part between the namespace and the
// group, empty ones dropped, joined with ":".
export function parseInventoryId(id: string, version: string): InventoryEntry {
  const parts = id.split("_");
  const name = parts.slice(1, -2).filter((p) => p !== "").join(":");
  if (parts.length < 4 || name === "") return { id, text: id };
  const kind = parts[parts.length - 1];
  const group = parts[parts.length - 2];
  return { id, apiVersion: group === "" ? version : `${group}/${version}`, kind, namespace: parts[0] || undefined, name };
}

export function inventoryEntries(status: unknown): InventoryEntry[] {
  return list(obj(obj(status).inventory).entries).map((e) => parseInventoryId(text(obj(e).id), text(obj(e).v)));
}
