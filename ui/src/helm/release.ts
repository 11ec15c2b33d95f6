import { statusColors } from "../components/statusColor";
import { registerRowConverter, type RowConverter, type WatchedObject } from "../watch";

export const HELM_API_VERSION = "helm/v1";
export const RELEASE_KIND = "Release";
export const REVISION_KIND = "ReleaseRevision";

interface ChartMetadata {
  name?: string | null;
  version?: string | null;
  appVersion?: string | null;
}

// The parts of a helm/v1 object the screens read.
export interface ReleaseObject extends WatchedObject {
  version?: number;
  info?: { status?: string | null; notes?: string | null; description?: string | null };
  chart?: { metadata?: ChartMetadata; values?: unknown };
  manifest?: string | null;
  config?: unknown;
}

export const releaseStatusColors = statusColors(
  {
    deployed: "success",
    uninstalling: "warning",
    "pending-install": "warning",
    "pending-upgrade": "warning",
    "pending-rollback": "warning",
    failed: "error",
  },
  "muted",
);

export const chartLabel = (name: unknown, version: unknown): string => `${name ?? ""}-${version ?? ""}`;

const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

// One converter for releases and their revisions; `chart` is the label the
// Chart columns show, sort and filter by.
export const releaseRow: RowConverter = (base, object) => {
  const o = object as ReleaseObject;
  const meta = o.chart?.metadata ?? {};
  const chartName = text(meta.name);
  const chartVersion = text(meta.version);
  return {
    ...base,
    status: text(o.info?.status),
    revision: typeof o.version === "number" ? o.version : undefined,
    chartName,
    chartVersion,
    chart: chartLabel(chartName, chartVersion),
    appVersion: text(meta.appVersion),
    config: o.config ?? undefined,
  };
};

registerRowConverter(HELM_API_VERSION, RELEASE_KIND, releaseRow);
registerRowConverter(HELM_API_VERSION, REVISION_KIND, releaseRow);
