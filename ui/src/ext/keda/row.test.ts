import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { scaledObjectRow } from "./row";

const row = (object: object) => scaledObjectRow(baseRow(object as WatchedObject), object as WatchedObject, undefined);

describe("ScaledObject rows", () => {
  it("fills the operator's defaults for the target and shows an unset range as dashes", () => {
    const r = row({ metadata: { name: "so", namespace: "apps" }, spec: { scaleTargetRef: { name: "web" }, triggers: [{ type: "cpu" }, { type: "prometheus" }] } });
    expect(r).toMatchObject({
      target: "Deployment: web",
      targetApiVersion: "apps/v1",
      targetKind: "Deployment",
      targetNamespace: "apps",
      triggers: "cpu, prometheus",
      minMax: "- / -",
    });
  });

  it("keeps a target of its own kind, version and namespace, and the range", () => {
    const r = row({
      metadata: { name: "so", namespace: "apps" },
      spec: { scaleTargetRef: { apiVersion: "argoproj.io/v1alpha1", kind: "Rollout", name: "r", namespace: "other" }, minReplicaCount: 0, maxReplicaCount: 7, triggers: "x" },
    });
    expect(r).toMatchObject({ target: "Rollout: r", targetApiVersion: "argoproj.io/v1alpha1", targetNamespace: "other", minReplicaCount: 0, maxReplicaCount: 7, minMax: "0 / 7", triggers: "" });
  });
});
