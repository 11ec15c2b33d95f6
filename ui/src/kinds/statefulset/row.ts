import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatus, replicaStatusColors } from "../replicaStatus";
import { controllerObjectResources } from "../../metrics/podResources";
import { controllerFields, count, obj } from "../../kindkit/workloadFields";

export const statefulSetRow: RowConverter = (base, object, previous) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const ready = count(status.readyReplicas);
  const desired = count(spec.replicas);
  const updated = count(status.updatedReplicas);
  return {
    ...base,
    ...controllerFields("StatefulSet", object, desired, previous),
    status: replicaStatus(ready, desired, updated),
    ready,
    desired,
    ...controllerObjectResources(object, desired),
    updated,
    available: count(status.availableReplicas),
  };
};

export const statefulSetStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "StatefulSet", statefulSetRow);
