import { registerRowConverter, type RowConverter } from "../../watch";
import { replicaStatus, replicaStatusColors } from "../replicaStatus";
import { controllerObjectResources } from "../../metrics/podResources";
import { controllerFields, count, obj, stringMap } from "../../kindkit/workloadFields";

export const daemonSetRow: RowConverter = (base, object, previous) => {
  const status = obj(object.status);
  const ready = count(status.numberReady);
  const desired = count(status.desiredNumberScheduled);
  const updated = count(status.updatedNumberScheduled);
  const nodeSelector = stringMap(obj(obj(obj(object.spec).template).spec).nodeSelector);
  return {
    ...base,
    ...controllerFields("DaemonSet", object, desired, previous),
    status: replicaStatus(ready, desired, updated),
    ready,
    current: count(status.currentNumberScheduled),
    desired,
    ...controllerObjectResources(object, desired),
    updated,
    available: count(status.numberAvailable),
    nodeSelector: Object.entries(nodeSelector).map(([k, v]) => `${k}=${v}`),
  };
};

export const daemonSetStatusColors = replicaStatusColors;

registerRowConverter("apps/v1", "DaemonSet", daemonSetRow);
