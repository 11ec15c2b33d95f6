import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Reference } from "../../detail/references";
import { obj, text, texts } from "../../kindkit/json";
import { parseQuantity } from "../../metrics/quantity";
import { accessModesText, volumeSourceName } from "../volumeSources";

const STORAGE_CLASS_ANNOTATION = "volume.beta.kubernetes.io/storage-class";

export const isDeleting = (object: { metadata?: Record<string, unknown> }) => !!object.metadata?.deletionTimestamp;

export const persistentVolumeRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const claim = obj(spec.claimRef);
  const claimName = text(claim.name);
  const claimNamespace = text(claim.namespace);
  const references: Reference[] = claimName ? [{ kind: "PersistentVolumeClaim", apiVersion: "v1", name: claimName, namespace: claimNamespace, context: base.context }] : [];
  return {
    ...base,
    capacity: parseQuantity("memory", text(obj(spec.capacity).storage)),
    claimRef: claimName ? `${claimNamespace}/${claimName}` : undefined,
    claimRefNamespace: claimNamespace || undefined,
    claimRefName: claimName || undefined,
    accessModes: accessModesText(texts(spec.accessModes)),
    reclaimPolicy: text(spec.persistentVolumeReclaimPolicy),
    type: volumeSourceName(spec),
    status: isDeleting(object) ? "Terminating" : text(obj(object.status).phase),
    volumeMode: text(spec.volumeMode),
    storageClass: base.annotations[STORAGE_CLASS_ANNOTATION] ?? text(spec.storageClassName),
    reason: text(obj(object.status).reason),
    references,
  };
};

export const persistentVolumeStatusColors = statusColors({ Terminating: "info", Available: "info", Released: "warning", Bound: "success" }, "error");

registerRowConverter("v1", "PersistentVolume", persistentVolumeRow);
