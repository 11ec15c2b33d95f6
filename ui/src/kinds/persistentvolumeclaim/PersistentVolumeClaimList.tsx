import { kindList } from "../kindList";
import { statusColumn, textColumn } from "../cells";
import { persistentVolumeClaimStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "PersistentVolumeClaim",
  namespaced: true,
  columns: {
    capacity: textColumn("Capacity"),
    status: statusColumn(persistentVolumeClaimStatusColors),
    volumeName: textColumn("Volume", "16rem"),
    accessModes: textColumn("Access Modes"),
    volumeMode: textColumn("Volume Mode"),
    storageClass: textColumn("Storage Class"),
  },
});
