import { kindList } from "../../kindkit/kindList";
import { linkColumn, namedTarget, memoryColumn, statusColumn, textColumn } from "../../kindkit/cells";
import { persistentVolumeStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "PersistentVolume",
  namespaced: false,
  columns: {
    capacity: memoryColumn("Capacity"),
    type: textColumn("Type"),
    status: statusColumn(persistentVolumeStatusColors),
    accessModes: textColumn("Access Modes"),
    claimRef: linkColumn("Claim", namedTarget("v1", "PersistentVolumeClaim", "claimRefName", "claimRefNamespace"), "16rem"),
    reclaimPolicy: textColumn("Reclaim Policy"),
    volumeMode: textColumn("Volume Mode"),
    storageClass: textColumn("Storage Class"),
    reason: textColumn("Reason"),
  },
});
