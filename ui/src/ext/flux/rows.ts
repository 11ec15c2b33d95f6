import { registerRowConverter, type RowConverter, type WatchedObject } from "../../watch";
import type { RowState } from "../../table/columns";
import type { Row } from "../../watch";
import { obj, text } from "../../kindkit/workloadFields";
import {
  GIT_REPOSITORY,
  HELM_RELEASE,
  HELM_REPOSITORY,
  KUSTOMIZATION,
  gitRef,
  helmReleaseChart,
  helmReleaseSource,
  helmReleaseStatus,
  helmRepositoryStatus,
  kustomizationSource,
  kustomizationStatus,
  lastDeployed,
  sourceStatus,
  sourceText,
} from "./status";

// The fields every Flux object's row has: how often it reconciles and whether it is held.
function common(object: WatchedObject): Partial<Row> {
  const spec = obj(object.spec);
  return { interval: text(spec.interval), suspended: spec.suspend === true ? "Yes" : "No" };
}

export const isSuspended = (row: Row) => row.suspended === "Yes";

export const fluxRowState = (row: Row): RowState => (isSuspended(row) ? "Inactive" : "None");

export const helmReleaseRow: RowConverter = (base, object) => {
  const source = helmReleaseSource(object.spec);
  const status = obj(object.status);
  return {
    ...base,
    ...common(object),
    status: helmReleaseStatus(object.status),
    source: sourceText(source),
    sourceRef: source,
    chart: helmReleaseChart(object.spec),
    lastAttemptedRevision: text(status.lastAttemptedRevision),
    lastDeployed: lastDeployed(object.status),
  };
};

export const kustomizationRow: RowConverter = (base, object) => {
  const source = kustomizationSource(object.spec);
  return {
    ...base,
    ...common(object),
    status: kustomizationStatus(object.status),
    source: sourceText(source),
    sourceRef: source,
    path: text(obj(object.spec).path),
    lastAppliedRevision: text(obj(object.status).lastAppliedRevision),
  };
};

const lastUpdate = (object: WatchedObject) => text(obj(obj(object.status).artifact).lastUpdateTime) || undefined;

export const gitRepositoryRow: RowConverter = (base, object) => ({
  ...base,
  ...common(object),
  status: sourceStatus(object.status),
  url: text(obj(object.spec).url),
  ref: gitRef(object.spec),
  lastUpdate: lastUpdate(object),
});

export const helmRepositoryRow: RowConverter = (base, object) => ({
  ...base,
  ...common(object),
  status: helmRepositoryStatus(object.spec, object.status),
  url: text(obj(object.spec).url),
  lastUpdate: lastUpdate(object),
});

export function registerFluxRows(): void {
  registerRowConverter(HELM_RELEASE.apiVersion, HELM_RELEASE.kind, helmReleaseRow);
  registerRowConverter(KUSTOMIZATION.apiVersion, KUSTOMIZATION.kind, kustomizationRow);
  registerRowConverter(GIT_REPOSITORY.apiVersion, GIT_REPOSITORY.kind, gitRepositoryRow);
  registerRowConverter(HELM_REPOSITORY.apiVersion, HELM_REPOSITORY.kind, helmRepositoryRow);
}
