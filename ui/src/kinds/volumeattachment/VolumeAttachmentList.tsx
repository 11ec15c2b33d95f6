import { kindList } from "../../kindkit/kindList";
import { linkColumn, namedTarget, statusColumn } from "../../kindkit/cells";
import { volumeAttachmentStatusColors } from "./row";

export default kindList({
  apiVersion: "storage.k8s.io/v1",
  kind: "VolumeAttachment",
  namespaced: false,
  columns: {
    status: statusColumn(volumeAttachmentStatusColors),
    attacher: linkColumn("Attacher", namedTarget("storage.k8s.io/v1", "CSIDriver", "attacher")),
    persistentVolumeName: linkColumn("Persistent Volume", namedTarget("v1", "PersistentVolume", "persistentVolumeName")),
    nodeName: linkColumn("Node Name", namedTarget("v1", "Node", "nodeName")),
  },
});
