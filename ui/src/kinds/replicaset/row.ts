import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatus, replicaStatusColors } from "../replicaStatus";
import { controllerObjectResources } from "../../metrics/podResources";
import { controllerFields, count, obj } from "../../kindkit/workloadFields";

const REVISION_ANNOTATION = "deployment.kubernetes.io/revision";

// The Deployment revision a ReplicaSet holds; 0 without one.
function revisionOf(annotations: Record<string, string>): number {
  const n = Number.parseInt(annotations[REVISION_ANNOTATION] ?? "", 10);
  return Number.isFinite(n) ? n : 0;
}

export const replicaSetRow: RowConverter = (base, object, previous) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const ready = count(status.readyReplicas);
  const desired = count(spec.replicas);
  return {
    ...base,
    ...controllerFields("ReplicaSet", object, desired, previous),
    revision: revisionOf(base.annotations),
    status: replicaStatus(ready, desired),
    ready,
    desired,
    ...controllerObjectResources(object, desired),
    available: count(status.availableReplicas),
  };
};

export const replicaSetStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "ReplicaSet", replicaSetRow);
