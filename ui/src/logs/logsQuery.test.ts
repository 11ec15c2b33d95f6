import { describe, expect, it } from "vitest";
import { mergePods, podRefs, podsRef, viewerPod, workloadRefs, workloadSelector, workloadsRef } from "./logsQuery";

describe("the logs page's query", () => {
  it.each([["garbage"], ['{"name":"x"}'], ["null"], [undefined]])("%j holds no pods", (raw) => {
    expect(podRefs(raw)).toEqual([]);
  });

  it("keeps the workload kinds the page can follow", () => {
    const raw = JSON.stringify([
      { context: "c", namespace: "n", name: "web", apiVersion: "apps/v1", kind: "Deployment" },
      { context: "c", namespace: "n", name: "cron", apiVersion: "batch/v1", kind: "CronJob" },
      { context: "c", namespace: "n", name: "svc", apiVersion: "v1", kind: "Service" },
    ]);
    expect(workloadRefs(raw).map((w) => w.name)).toEqual(["web", "svc"]);
  });

  it("takes init containers first and leaves out pods without containers", () => {
    const ref = { context: "c", namespace: "n", name: "p" };
    const pod = { spec: { containers: [{ name: "app" }, { name: "sidecar" }], initContainers: [{ name: "init" }] } };
    expect(viewerPod(ref, pod)?.containers).toEqual([
      { name: "init", type: "init" },
      { name: "app", type: "container" },
      { name: "sidecar", type: "container" },
    ]);
    expect(viewerPod(ref, { spec: { containers: [] } })).toBeUndefined();
    expect(viewerPod(ref, undefined)).toBeUndefined();
  });

  it.each([
    ["Deployment", { selector: { matchLabels: { app: "web" } } }, { matchLabels: { app: "web" } }],
    ["Deployment", { selector: { matchExpressions: [{ key: "app", operator: "Exists" }] } }, { matchExpressions: [{ key: "app", operator: "Exists" }] }],
    ["Deployment", { selector: {} }, undefined],
    ["Service", { selector: { app: "web" } }, { matchLabels: { app: "web" } }],
    ["Service", {}, undefined],
  ])("%s %j selects %j", (kind, spec, selector) => {
    expect(workloadSelector(kind, { spec })).toEqual(selector);
  });

  it("names the title object by the first one or the count", () => {
    const p = { context: "c", namespace: "n", name: "api-1" };
    expect([podsRef(p, 1).name, podsRef(p, 3).name]).toEqual(["api-1", "3 pods"]);
    const w = { ...p, name: "web", apiVersion: "apps/v1", kind: "StatefulSet" };
    expect([workloadsRef(w, 1).name, workloadsRef(w, 2).name]).toEqual(["web", "2 statefulsets"]);
    const pod = (name: string) => ({ context: "c", namespace: "n", name, containers: [] });
    expect(mergePods([[pod("a"), pod("b")], [pod("b"), pod("c")]]).map((x) => x.name)).toEqual(["a", "b", "c"]);
  });
});
