import { describe, expect, it } from "vitest";
import { expressionText, hasScheduling, schedulingOf, tolerationText } from "./scheduling";

describe("scheduling texts", () => {
  it.each([
    [{ key: "zone", operator: "In", values: ["a", "b"] }, "zone In [a, b]"],
    [{ key: "zone", operator: "NotIn", values: ["a"] }, "zone NotIn [a]"],
    [{ key: "gpu", operator: "Exists" }, "gpu Exists"],
    [{ key: "gpu", operator: "DoesNotExist" }, "gpu DoesNotExist"],
    [{ key: "cores", operator: "Gt", values: ["4"] }, "cores Gt 4"],
  ])("expression %j reads %s", (e, t) => expect(expressionText(e)).toBe(t));

  it.each([
    [{ operator: "Exists", effect: "NoExecute", tolerationSeconds: 300 }, "All Taints: Exists (NoExecute) for 300s"],
    [{ operator: "Exists" }, "All Taints: Exists"],
    [{ key: "dedicated", operator: "Equal", value: "db", effect: "NoSchedule" }, "dedicated = db (NoSchedule)"],
    [{ key: "dedicated", value: "db" }, "dedicated = db"],
    [{ key: "node.kubernetes.io/unreachable", operator: "Exists", tolerationSeconds: 0 }, "node.kubernetes.io/unreachable: Exists for 0s"],
  ])("toleration %j reads %s", (t, text) => expect(tolerationText(t)).toBe(text));
});

describe("scheduling of a pod spec", () => {
  it("reads node and pod affinities, spread constraints and an empty namespace selector", () => {
    const s = schedulingOf({
      nodeSelector: { disk: "ssd" },
      affinity: {
        nodeAffinity: {
          requiredDuringSchedulingIgnoredDuringExecution: { nodeSelectorTerms: [{ matchExpressions: [{ key: "zone", operator: "In", values: ["a", "b"] }] }] },
          preferredDuringSchedulingIgnoredDuringExecution: [{ weight: 5, preference: { matchExpressions: [{ key: "gpu", operator: "Exists" }] } }],
        },
        podAntiAffinity: {
          preferredDuringSchedulingIgnoredDuringExecution: [
            { weight: 100, podAffinityTerm: { topologyKey: "kubernetes.io/hostname", labelSelector: { matchLabels: { app: "web" } }, namespaceSelector: {} } },
          ],
        },
      },
      topologySpreadConstraints: [{ topologyKey: "zone", maxSkew: 1, whenUnsatisfiable: "DoNotSchedule", minDomains: 2, labelSelector: { matchLabels: { app: "web" } } }],
    });
    expect(s.nodeSelector).toEqual([["disk", "ssd"]]);
    expect(s.nodeRequired).toEqual([{ expressions: ["zone In [a, b]"] }]);
    expect(s.nodePreferred).toEqual([{ weight: 5, expressions: ["gpu Exists"] }]);
    expect(s.podAntiAffinityPreferred[0]).toMatchObject({ weight: 100, topologyKey: "kubernetes.io/hostname", namespaceSelector: { labels: [], expressions: [] } });
    expect(s.podAffinityRequired).toEqual([]);
    expect(s.topologySpread[0]).toMatchObject({ maxSkew: "1", minDomains: "2", nodeTaintsPolicy: undefined, selector: { labels: [["app", "web"]] } });
  });

  it("has nothing to show for a spec without placement rules", () => {
    expect(hasScheduling(schedulingOf({ containers: [{ name: "a" }] }))).toBe(false);
    expect(hasScheduling(schedulingOf({ tolerations: [{ operator: "Exists" }] }))).toBe(true);
  });
});
