import { kindList } from "../kindList";
import { statusColumn, textColumn } from "../cells";
import { volumeAttachmentStatusColors } from "./row";

export default kindList({
  apiVersion: "storage.k8s.io/v1",
  kind: "VolumeAttachment",
  namespaced: false,
  columns: {
    status: statusColumn(volumeAttachmentStatusColors),
    attacher: textColumn("Attacher"),
    persistentVolumeName: textColumn("Persistent Volume"),
    nodeName: textColumn("Node Name"),
  },
});
