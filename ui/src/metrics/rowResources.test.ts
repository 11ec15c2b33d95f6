import { describe, expect, it } from "vitest";
import "../kinds/pod/row";
import "../kinds/node/row";
import "../kinds/deployment/row";
import "../kinds/replicaset/row";
import "../kinds/statefulset/row";
import "../kinds/daemonset/row";
import { convertRow } from "../watch/converters";

const template = { spec: { containers: [{ name: "app", resources: { requests: { cpu: "100m", memory: "64Mi" }, limits: { cpu: "200m" } } }] } };
const meta = { name: "x", namespace: "ns", uid: "u" };

// The usage cells read these fields from every metrics kind's row.
describe("requests and limits on the rows", () => {
  it.each([
    { kind: "Pod", apiVersion: "v1", object: { spec: template.spec }, want: { cpuRequests: 100, memoryRequests: 65536, cpuLimits: 200 } },
    { kind: "Deployment", apiVersion: "apps/v1", object: { spec: { replicas: 3, template, selector: { matchLabels: { app: "x" } } } }, want: { cpuRequests: 300, cpuLimits: 600, childLabelSelector: { app: "x" } } },
    { kind: "ReplicaSet", apiVersion: "apps/v1", object: { spec: { replicas: 2, template } }, want: { cpuRequests: 200 } },
    { kind: "StatefulSet", apiVersion: "apps/v1", object: { spec: { replicas: 1, template } }, want: { cpuRequests: 100 } },
    { kind: "DaemonSet", apiVersion: "apps/v1", object: { spec: { template }, status: { desiredNumberScheduled: 4 } }, want: { cpuRequests: 400 } },
    {
      kind: "Node",
      apiVersion: "v1",
      object: { status: { allocatable: { cpu: "3500m", memory: "7Gi" }, capacity: { cpu: "4", memory: "8Gi" } } },
      want: { cpuLimits: 3500, memoryLimits: 7340032, cpuCapacity: 4000, memoryCapacity: 8388608 },
    },
  ])("$kind", ({ kind, apiVersion, object, want }) => {
    const row = convertRow({ apiVersion, kind, metadata: meta, headers: { context: "k" }, ...object }, undefined);
    expect(row).toMatchObject(want);
  });
});
