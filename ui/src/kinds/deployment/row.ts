import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatus, replicaStatusColors } from "../replicaStatus";
import { controllerObjectResources } from "../../metrics/podResources";
import { controllerFields, count, obj } from "../../kindkit/workloadFields";

export const deploymentRow: RowConverter = (base, object, previous) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const ready = count(status.readyReplicas);
  const desired = count(spec.replicas);
  return {
    ...base,
    ...controllerFields("Deployment", object, desired, previous),
    status: replicaStatus(ready, desired),
    ready,
    desired,
    ...controllerObjectResources(object, desired),
    replicas: count(status.replicas),
    updated: count(status.updatedReplicas),
    available: count(status.availableReplicas),
  };
};

export const deploymentStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "Deployment", deploymentRow);
