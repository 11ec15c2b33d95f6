import { kindList } from "../kindList";
import { statusColumn, textColumn } from "../cells";
import { persistentVolumeStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "PersistentVolume",
  namespaced: false,
  columns: {
    capacity: textColumn("Capacity"),
    type: textColumn("Type"),
    status: statusColumn(persistentVolumeStatusColors),
    accessModes: textColumn("Access Modes"),
    claimRef: textColumn("Claim", "16rem"),
    reclaimPolicy: textColumn("Reclaim Policy"),
    volumeMode: textColumn("Volume Mode"),
    storageClass: textColumn("Storage Class"),
    reason: textColumn("Reason"),
  },
});
