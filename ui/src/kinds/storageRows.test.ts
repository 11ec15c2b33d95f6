import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../watch";
import { persistentVolumeRow } from "./persistentvolume/row";
import { persistentVolumeClaimRow } from "./persistentvolumeclaim/row";
import { volumeAttachmentRow } from "./volumeattachment/row";
import { resourceQuotaRow } from "./resourcequota/row";
import { parseCount, quotaType, quotaUsage, formatCount } from "./resourcequota/usage";
import { volumeSourceName } from "./volumeSources";

const row = (convert: typeof persistentVolumeRow, object: object) => convert(baseRow(object as WatchedObject), object as WatchedObject, undefined);

describe("PersistentVolume and claim rows", () => {
  it("link a bound volume and claim both ways", () => {
    const pv = row(persistentVolumeRow, {
      metadata: { name: "pv1", annotations: { "volume.beta.kubernetes.io/storage-class": "old" } },
      spec: {
        capacity: { storage: "10Gi" },
        accessModes: ["ReadWriteMany", "ReadWriteOnce"],
        claimRef: { namespace: "ns", name: "data" },
        persistentVolumeReclaimPolicy: "Retain",
        storageClassName: "fast",
        csi: { driver: "d" },
      },
      status: { phase: "Bound" },
    });
    expect(pv).toMatchObject({ capacity: 10485760, accessModes: "RWO, RWX", claimRef: "ns/data", type: "CSI", status: "Bound", storageClass: "old", reclaimPolicy: "Retain" });
    expect(pv.references).toEqual([{ kind: "PersistentVolumeClaim", apiVersion: "v1", name: "data", namespace: "ns", context: "" }]);

    const pvc = row(persistentVolumeClaimRow, {
      metadata: { name: "data", namespace: "ns", deletionTimestamp: "2024-01-01T00:00:00Z" },
      spec: { volumeName: "pv1", storageClassName: "fast" },
      status: { phase: "Bound", accessModes: ["ReadWriteOncePod", "ReadOnlyMany"], capacity: { storage: "1G" } },
    });
    expect(pvc).toMatchObject({ status: "Terminating", volumeName: "pv1", accessModes: "ROX, RWOP", capacity: 976563, storageClass: "fast" });
    expect(pvc.references).toEqual([{ kind: "PersistentVolume", apiVersion: "v1", name: "pv1", namespace: "", context: "" }]);
  });

  it("leave an unbound claim without access modes or volume", () => {
    const pvc = row(persistentVolumeClaimRow, { metadata: { name: "c" }, spec: {}, status: { phase: "Pending", accessModes: ["ReadWriteOnce"] } });
    expect(pvc).toMatchObject({ status: "Pending", accessModes: undefined, volumeName: undefined, references: [] });
  });

  it.each([
    [{ hostPath: { path: "/x" } }, "Host Path"],
    [{ nfs: {}, capacity: {} }, "NFS"],
    [{ capacity: {} }, "Unknown"],
  ])("names the volume source of %j", (spec, name) => {
    expect(volumeSourceName(spec)).toBe(name);
  });

  it("attachments refer to their volume and node", () => {
    const va = row(volumeAttachmentRow, { metadata: { name: "va" }, spec: { attacher: "csi.x", nodeName: "n1", source: { persistentVolumeName: "pv1" } }, status: { attached: true } });
    expect(va).toMatchObject({ status: "Attached", attacher: "csi.x", persistentVolumeName: "pv1", nodeName: "n1" });
    expect((va.references as { kind: string }[]).map((r) => r.kind)).toEqual(["PersistentVolume", "Node"]);
    expect(row(volumeAttachmentRow, { metadata: { name: "va" }, spec: {} }).status).toBe("Detached");
  });
});

describe("Quota usage", () => {
  it.each([
    ["requests.cpu", "cpu"],
    ["limits.cpu", "cpu"],
    ["cpu", "cpu"],
    ["example.com/cpu-request", "cpu"],
    ["requests.memory", "memory"],
    ["requests.storage", "storage"],
    ["limits.ephemeral-storage", "storage"],
    ["gold.storageclass.storage.k8s.io/requests.storage", "storage"],
    ["example.com/size", "storage"],
    ["count/pods", "objects"],
    ["pods", "objects"],
    ["requests.hugepages-2Mi", "objects"],
    ["requests.cpus", "objects"],
  ])("%s is %s", (key, type) => {
    expect(quotaType(key)).toBe(type);
  });

  it.each([
    ["10", 10],
    ["2k", 2000],
    ["1.5M", 1.5e6],
    ["3E", 3e18],
    ["500m", 0.5],
    ["1Gi", 1073741824],
    ["", 0],
    ["many", undefined],
  ])("count %s reads %s", (text, value) => {
    expect(parseCount(text)).toBe(value);
  });

  it.each([
    [999, "999"],
    [1000, "1K"],
    [1234567, "1.23M"],
    [2.5e15, "2.5P"],
  ])("count %d shows as %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });

  it.each([
    ["cpu near its limit", { "requests.cpu": "1" }, { "requests.cpu": "950m" }, "Warning", [{ used: "950m", hard: "1000m", percent: 95 }]],
    ["memory used up", { "limits.memory": "1Gi" }, { "limits.memory": "1024Mi" }, "Exhausted", [{ used: "1Gi", percent: 100 }]],
    ["nothing used yet", { "count/pods": "10" }, {}, "Normal", [{ used: "0", hard: "10", percent: 0, type: "objects" }]],
    ["hard of 0", { pods: "0" }, { pods: "1" }, "Exhausted", [{ percent: 100 }]],
    ["hugepages as quantities", { "requests.hugepages-2Mi": "1Gi" }, { "requests.hugepages-2Mi": "512Mi" }, "Normal", [{ percent: 50 }]],
    ["unreadable value", { "count/pods": "lots" }, { "count/pods": "3" }, "Normal", [{ used: "3", hard: "lots", percent: 0, readable: false }]],
    ["unreadable cpu", { "requests.cpu": "1" }, { "requests.cpu": "fast" }, "Normal", [{ used: "fast", percent: 0, readable: false }]],
  ])("%s", (_, hard, used, status, expected) => {
    const r = row(resourceQuotaRow, { metadata: { name: "q" }, spec: { hard }, status: { hard, used } });
    expect(r.status).toBe(status);
    expect(r.usage).toMatchObject(expected);
    expect(r.resources).toBe(Object.keys(hard).join(" "));
    for (const u of r.usage as { percent: number }[]) expect(Number.isFinite(u.percent)).toBe(true);
  });

  it("keeps the order of the hard keys", () => {
    expect(quotaUsage({ hard: { b: "1", a: "2" } }).map((u) => u.key)).toEqual(["b", "a"]);
  });
});
