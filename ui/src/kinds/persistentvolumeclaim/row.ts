import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Reference } from "../../detail/references";
import { obj, text, texts } from "../../kindkit/json";
import { parseQuantity } from "../../metrics/quantity";
import { accessModesText } from "../volumeSources";
import { isDeleting } from "../persistentvolume/row";

export const persistentVolumeClaimRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const volumeName = text(spec.volumeName);
  const references: Reference[] = volumeName ? [{ kind: "PersistentVolume", apiVersion: "v1", name: volumeName, namespace: "", context: base.context }] : [];
  return {
    ...base,
    capacity: status.capacity ? parseQuantity("memory", text(obj(status.capacity).storage)) : undefined,
    storageClass: text(spec.storageClassName),
    volumeMode: text(spec.volumeMode),
    volumeName: volumeName || undefined,
    accessModes: volumeName ? accessModesText(texts(status.accessModes)) : undefined,
    status: isDeleting(object) ? "Terminating" : text(status.phase),
    references,
  };
};

export const persistentVolumeClaimStatusColors = statusColors({ Terminating: "info", Pending: "warning", Bound: "success", Lost: "error" }, "muted");

registerRowConverter("v1", "PersistentVolumeClaim", persistentVolumeClaimRow);
