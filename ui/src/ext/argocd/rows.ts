import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { list, obj, text, type Json } from "../../kindkit/json";

export const ARGO_VERSION = "argoproj.io/v1alpha1";

// The application's source: `spec.source`, else the first of `spec.sources`.
function sourceOf(spec: Json): Json {
  if (spec.source !== undefined && spec.source !== null) return obj(spec.source);
  return list(spec.sources)[0] ?? {};
}

// Every source the page lists: `spec.sources`, else `spec.source` when set.
export function sourcesOf(spec: Json): Json[] {
  const many = list(spec.sources);
  if (many.length > 0) return many;
  return spec.source !== undefined && spec.source !== null ? [obj(spec.source)] : [];
}

export const syncStatusOf = (object: Json) => text(obj(obj(object.status).sync).status) || "Unknown";
export const healthStatusOf = (object: Json) => text(obj(obj(object.status).health).status) || "Unknown";

// One word for sync and health together.
export function applicationStatus(sync: string, health: string): string {
  if (sync === "Synced" && health === "Healthy") return "Healthy";
  if (sync === "Synced" && health === "Degraded") return "Degraded";
  if (sync === "OutOfSync" && health === "Healthy") return "Drift";
  if (sync === "OutOfSync" && health === "Degraded") return "Broken";
  // Drift outranks a deployment under way: the target itself has moved on.
  if (sync === "OutOfSync") return "Drift";
  if (health === "Progressing") return "Deploying";
  if (sync === "Unknown") return "Unknown";
  return health || "Unknown";
}

interface Automation {
  autoSync: boolean;
  prune: boolean;
  selfHeal: boolean;
}

export function automationOf(spec: Json): Automation {
  const automated = obj(spec.syncPolicy).automated;
  const on = automated !== undefined && automated !== null;
  return { autoSync: on, prune: on && obj(automated).prune === true, selfHeal: on && obj(automated).selfHeal === true };
}

const yesNo = (on: boolean) => (on ? "Yes" : "No");

export const destinationOf = (spec: Json) => {
  const d = obj(spec.destination);
  return { server: text(d.name) || text(d.server), namespace: text(d.namespace) };
};

export const applicationRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const source = sourceOf(spec);
  const syncStatus = syncStatusOf(object);
  const healthStatus = healthStatusOf(object);
  const automation = automationOf(spec);
  const destination = destinationOf(spec);
  return {
    ...base,
    status: applicationStatus(syncStatus, healthStatus),
    syncStatus,
    healthStatus,
    project: text(spec.project) || "default",
    repoURL: text(source.repoURL),
    targetRevision: text(source.targetRevision) || "HEAD",
    revision: text(obj(obj(object.status).sync).revision),
    server: destination.server,
    destinationNamespace: destination.namespace,
    autoSync: yesNo(automation.autoSync),
    prune: yesNo(automation.prune),
    selfHeal: yesNo(automation.selfHeal),
  };
};

export const syncColors = statusColors({ Synced: "success", OutOfSync: "warning", Unknown: "error" }, "muted");
export const healthColors = statusColors(
  { Healthy: "success", Degraded: "error", Progressing: "warning", Suspended: "info", Missing: "error", Unknown: "error" },
  "muted",
);
export const applicationStatusColors = statusColors(
  { Healthy: "success", Degraded: "error", Drift: "warning", Broken: "error", Deploying: "info", Unknown: "error" },
  "muted",
);

export function registerArgoCdRows(): void {
  registerRowConverter(ARGO_VERSION, "Application", applicationRow);
}
