// The pod row converter over 1,000 pods of mixed statuses:
//   cd ui && npx vitest bench --run src/kinds/pod/row.bench.ts
import { bench, describe } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { podRow } from "./row";

const at = "2024-01-01T00:00:00Z";
const statuses = [
  { phase: "Running", podIP: "10.0.0.1", containerStatuses: [{ name: "main", ready: true, restartCount: 0, state: { running: {} } }] },
  {
    phase: "Running",
    containerStatuses: [
      { name: "main", ready: false, restartCount: 7, state: { waiting: { reason: "CrashLoopBackOff" } }, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: at } } },
    ],
  },
  { phase: "Pending", conditions: [{ type: "PodScheduled", status: "False", reason: "Unschedulable" }] },
  { phase: "Succeeded", containerStatuses: [{ name: "main", ready: false, restartCount: 0, state: { terminated: { reason: "Completed", exitCode: 0 } } }] },
  { phase: "Pending", initContainerStatuses: [{ name: "init", state: { waiting: { reason: "ErrImagePull" } } }], containerStatuses: [{ name: "main", state: { waiting: { reason: "PodInitializing" } } }] },
];

const pods: WatchedObject[] = Array.from({ length: 1000 }, (_, i) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { name: `pod-${i}`, namespace: "bench", uid: `uid-${i}`, resourceVersion: String(i), creationTimestamp: at, ownerReferences: [{ kind: "ReplicaSet", uid: "rs" }] },
  headers: { context: "east" },
  spec: {
    nodeName: "node-1",
    serviceAccountName: "default",
    initContainers: [{ name: "init", image: "busybox" }],
    containers: [{ name: "main", image: "app:1", resources: { requests: { cpu: "250m", memory: "256Mi" }, limits: { cpu: "1", memory: "512Mi" } } }],
    volumes: [{ name: "cfg", configMap: { name: "settings" } }],
  },
  status: statuses[i % statuses.length],
}));

describe("pod rows", () => {
  const previous = pods.map((p) => podRow(baseRow(p), p, undefined));
  bench("1,000 new rows", () => {
    for (const p of pods) podRow(baseRow(p), p, undefined);
  });
  bench("1,000 updated rows (previous row of the uid kept)", () => {
    for (let i = 0; i < pods.length; i++) podRow(baseRow(pods[i]), pods[i], previous[i]);
  });
});
