import { describe, expect, it } from "vitest";
import { podSpecReferences, workloadReferences } from "./references";

const spec = {
  serviceAccountName: "runner",
  priorityClassName: "high",
  volumes: [
    { name: "a", configMap: { name: "settings" } },
    { name: "b", secret: { secretName: "tls" } },
    { name: "c", persistentVolumeClaim: { claimName: "data" } },
    { name: "d", projected: { sources: [{ configMap: { name: "extra" } }, { secret: { name: "token" } }] } },
    { name: "e", csi: { driver: "x", nodePublishSecretRef: { name: "csi-creds" } } },
    { name: "f", rbd: { secretRef: { name: "ceph" } } },
    { name: "g", configMap: {} },
  ],
  imagePullSecrets: [{ name: "registry" }],
  initContainers: [{ name: "init", envFrom: [{ secretRef: { name: "init-env" } }] }],
  containers: [
    {
      name: "app",
      envFrom: [{ configMapRef: { name: "app-env" } }],
      env: [{ name: "X", valueFrom: { configMapKeyRef: { name: "settings", key: "x" } } }, { name: "Y", valueFrom: { secretKeyRef: { name: "db", key: "p" } } }],
    },
  ],
};

describe("pod spec references", () => {
  it("lists every source in order, skips unnamed ones and keeps one entry per object", () => {
    const refs = podSpecReferences(spec, "c1", "apps");
    expect(refs.map((r) => `${r.kind}/${r.name}`)).toEqual([
      "ServiceAccount/runner", "PriorityClass/high", "ConfigMap/settings", "Secret/tls", "PersistentVolumeClaim/data",
      "ConfigMap/extra", "Secret/token", "Secret/csi-creds", "Secret/ceph", "Secret/registry", "Secret/init-env",
      "ConfigMap/app-env", "Secret/db",
    ]);
    expect(refs.find((r) => r.kind === "PriorityClass")).toEqual({ kind: "PriorityClass", name: "high", namespace: "", apiVersion: "scheduling.k8s.io/v1", context: "c1" });
    expect(refs.find((r) => r.name === "registry")?.group).toBe("Pull Secret");
    expect(refs.find((r) => r.name === "db")?.namespace).toBe("apps");
  });

  it.each([
    ["Pod", { spec }],
    ["Deployment", { spec: { template: { spec } } }],
    ["CronJob", { spec: { jobTemplate: { spec: { template: { spec } } } } }],
  ])("reads the pod spec of a %s", (kind, body) => {
    const refs = workloadReferences(kind, { ...body, metadata: { namespace: "apps" }, headers: { context: "c1" } });
    expect(refs).toHaveLength(13);
  });

  it("ignores malformed specs", () => {
    expect(podSpecReferences({ volumes: "x", containers: [null, { env: [{ valueFrom: 3 }] }] }, "c", "n")).toEqual([]);
    expect(workloadReferences("Service", { metadata: {} })).toEqual([]);
  });
});
