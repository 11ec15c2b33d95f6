import { kindList } from "../../kindkit/kindList";
import { linkColumn, namedTarget, memoryColumn, statusColumn, textColumn } from "../../kindkit/cells";
import { persistentVolumeClaimStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "PersistentVolumeClaim",
  namespaced: true,
  columns: {
    capacity: memoryColumn("Capacity"),
    status: statusColumn(persistentVolumeClaimStatusColors),
    volumeName: linkColumn("Volume", namedTarget("v1", "PersistentVolume", "volumeName"), "16rem"),
    accessModes: textColumn("Access Modes"),
    volumeMode: textColumn("Volume Mode"),
    storageClass: textColumn("Storage Class"),
  },
});
