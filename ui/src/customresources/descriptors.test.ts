import { describe, expect, it, vi } from "vitest";

vi.mock("../command/logging", () => ({ logError: () => {}, logInfo: () => {} }));

import { convertRow } from "../watch/converters";
import type { WatchedObject } from "../watch";
import { registerDescriptorConverter } from "./converter";
import { FIXED_DESCRIPTORS, apiVersionOf, ownColumns, registerDescriptor } from "./descriptors";

// One object carrying the fields of every fixed descriptor.
const sample = {
  metadata: {
    name: "s",
    uid: "u1",
    creationTimestamp: "2024-01-01T00:00:00Z",
    annotations: { "storageclass.kubernetes.io/is-default-class": "true" },
  },
  rules: [{}, {}, {}],
  roleRef: { name: "admin" },
  subjects: [
    { kind: "User", name: "alice" },
    { kind: "Group", name: "devs" },
    { kind: "ServiceAccount", name: "ci" },
    { kind: "User", name: "bob" },
  ],
  handler: "runc",
  webhooks: [{}, {}],
  spec: {
    holderIdentity: "node-1",
    renewTime: "2024-01-02T00:00:00Z",
    controller: "example.com/ingress",
    limits: [{}],
    attachRequired: true,
    podInfoOnMount: false,
    volumeLifecycleModes: ["Persistent", "Ephemeral"],
    storageCapacity: false,
    fsGroupPolicy: "File",
    requiresRepublish: true,
    drivers: [{ name: "csi.a" }, { name: "csi.b" }],
  },
  template: {
    metadata: { labels: { app: "web", tier: "fe" } },
    spec: { containers: [{ name: "app", image: "nginx:1" }, { name: "side", image: "busybox" }] },
  },
  provisioner: "example.com/disk",
  reclaimPolicy: "Delete",
  volumeBindingMode: "WaitForFirstConsumer",
  allowVolumeExpansion: true,
  driverName: "csi.a",
};

const expected: Record<string, Record<string, unknown>> = {
  Role: { Rules: 3 },
  RoleBinding: { Role: "admin", Users: "alice, bob", Groups: "devs", "Service Accounts": "ci" },
  ClusterRole: { Rules: 3 },
  ClusterRoleBinding: { "Cluster Role": "admin", Users: "alice, bob", Groups: "devs", "Service Accounts": "ci" },
  RuntimeClass: { Handler: "runc" },
  MutatingWebhookConfiguration: { Webhooks: 2 },
  ValidatingWebhookConfiguration: { Webhooks: 2 },
  Lease: { Holder: "node-1", "Last Renew": "2024-01-02T00:00:00Z" },
  PodTemplate: { Containers: "app, side", Images: "nginx:1, busybox", "Pod Labels": "app=web, tier=fe" },
  IngressClass: { Controller: "example.com/ingress" },
  LimitRange: { Limits: 1 },
  CSIDriver: {
    "Attach Required": true,
    "Pod Info on Mount": false,
    "Volume Lifecycle Modes": "Persistent, Ephemeral",
    "Storage Capacity": false,
    "Group Policy": "File",
    "Requires Republish": true,
  },
  CSINode: { Drivers: "csi.a, csi.b" },
  StorageClass: {
    Default: "true",
    Provisioner: "example.com/disk",
    "Reclaim Policy": "Delete",
    "Volume Binding Mode": "WaitForFirstConsumer",
    "Allow Volume Expansion": true,
  },
  VolumeAttributesClass: { "Driver Name": "csi.a" },
};

describe("fixed descriptors", () => {
  it.each(FIXED_DESCRIPTORS.map((d) => [d.kind, d] as const))("%s", (kind, d) => {
    const apiVersion = apiVersionOf(d);
    const row = convertRow({ ...sample, apiVersion, kind, headers: { context: "c" } } as WatchedObject, undefined);
    const values = Object.fromEntries(d.columns.map((c) => [c.name, row[c.name]]));
    expect(values).toEqual(expected[kind]);
    expect(row.name).toBe("s");
  });

  it("cover every kind of the table", () => {
    expect(FIXED_DESCRIPTORS.map((d) => d.kind).sort()).toEqual(Object.keys(expected).sort());
  });
});

describe("a custom kind's converter", () => {
  const widget = (status?: object): WatchedObject =>
    ({ apiVersion: "example.com/v1", kind: "Widget", metadata: { name: "w", uid: "u" }, spec: { size: 2 }, status, headers: { context: "c" } }) as WatchedObject;

  it("reads the descriptor registered last, not the one it first saw", () => {
    registerDescriptor({ apiGroup: "example.com", version: "v1", kind: "Widget", scope: "Namespaced", columns: [{ name: "Size", type: "integer", jsonPath: ".spec.size" }] });
    registerDescriptorConverter("example.com/v1", "Widget");
    expect(convertRow(widget(), undefined).Size).toBe(2);

    registerDescriptor({ apiGroup: "example.com", version: "v1", kind: "Widget", scope: "Namespaced", columns: [{ name: "Phase", type: "string", jsonPath: ".status.phase" }] });
    registerDescriptorConverter("example.com/v1", "Widget");
    const row = convertRow(widget({ phase: "Ready" }), undefined);
    expect(row.Phase).toBe("Ready");
    expect(row).not.toHaveProperty("Size");
  });

  it("leaves out the columns the shared ones show and never overwrites a base field", () => {
    const d = {
      apiGroup: "example.com",
      version: "v1",
      kind: "Gizmo",
      scope: "Cluster" as const,
      columns: [
        { name: "Age", type: "date", jsonPath: ".metadata.creationTimestamp" },
        { name: "name", type: "string", jsonPath: ".spec.size" },
        { name: "Size", type: "integer", jsonPath: ".spec.size" },
      ],
    };
    registerDescriptor(d);
    registerDescriptorConverter("example.com/v1", "Gizmo");
    expect(ownColumns(d).map((c) => c.name)).toEqual(["name", "Size"]);
    const row = convertRow({ ...widget(), kind: "Gizmo" } as WatchedObject, undefined);
    expect(row.name).toBe("w");
    expect(row.Size).toBe(2);
  });
});
