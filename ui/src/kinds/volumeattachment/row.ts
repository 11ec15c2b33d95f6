import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Reference } from "../../detail/references";
import { obj, text } from "../../kindkit/json";

export const volumeAttachmentRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const volume = text(obj(spec.source).persistentVolumeName);
  const node = text(spec.nodeName);
  const references: Reference[] = [];
  if (volume) references.push({ kind: "PersistentVolume", apiVersion: "v1", name: volume, namespace: "", context: base.context });
  if (node) references.push({ kind: "Node", apiVersion: "v1", name: node, namespace: "", context: base.context });
  return {
    ...base,
    status: obj(object.status).attached === true ? "Attached" : "Detached",
    attacher: text(spec.attacher),
    persistentVolumeName: volume || undefined,
    nodeName: node || undefined,
    references,
  };
};

export const volumeAttachmentStatusColors = statusColors({ Attached: "success", Detached: "warning" }, "error");

registerRowConverter("storage.k8s.io/v1", "VolumeAttachment", volumeAttachmentRow);
