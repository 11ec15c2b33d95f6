import { describe, expect, it } from "vitest";
import {
  defaultTabPath,
  explorerUrl,
  firstTabOf,
  kindOfTabPath,
  objectLink,
  parseContextsSegment,
  permalink,
  resolveTabPath,
} from "./tabPath";
import { KIND_ALIASES, VIEW_TABLE } from "./viewTable";

const pod = { view: "PodView", params: { context: "prod", namespace: "default", name: "web-0" } };

describe("resolveTabPath", () => {
  it.each([
    ["/v1/Pod/prod/default/web-0", pod],
    ["v1/Pod/prod/default/web-0", pod],
    ["/builtin/pod/prod/default/web-0", pod],
    ["/Pod/prod/default/web-0", pod],
    ["/v1/Pod", { view: "PodList", params: {} }],
    ["/workload", { view: "WorkloadOverview", params: {} }],
    ["/v1/Node/prod/node-1", { view: "NodeView", params: { context: "prod", name: "node-1" } }],
    ["/v1/Pod/us%2Feast/default/web-0", { view: "PodView", params: { context: "us/east", namespace: "default", name: "web-0" } }],
    [
      "/custom/example.com/v1/namespaced/Widget/prod/ns1/w1",
      { view: "CustomResourceView", params: { group: "example.com", version: "v1", kind: "Widget", context: "prod", namespace: "ns1", name: "w1" } },
    ],
    ["/example.com/v1/Widget", { view: "CustomResourcesList", params: { group: "example.com", version: "v1", kind: "Widget" } }],
    ["/coordination.k8s.io/v1/Lease", { view: "CustomResourcesList", params: { group: "coordination.k8s.io", version: "v1", kind: "Lease" } }],
    ["/v1/Event/prod/default/e1", { view: "CustomResourceView", params: { version: "v1", kind: "Event", context: "prod", namespace: "default", name: "e1" } }],
    [
      "/helm/v1/Release/prod/apps/sh.helm.release.v1.web.v12",
      { view: "ReleaseView", params: { context: "prod", namespace: "apps", name: "web" } },
    ],
    ["/release/prod/apps/sh.helm.release.v1.web.v3", { view: "ReleaseView", params: { context: "prod", namespace: "apps", name: "web" } }],
    ["/v1/Pod/prod/default/web-0?tab=Logs", { view: "PodView", params: { ...pod.params, tab: "Logs" } }],
    ["/v1/Pod/prod/default/web-0?name=other&a=1&a=2", { view: "PodView", params: { ...pod.params, name: "other", a: "2" } }],
    ["/example.com/v2beta1/Widget/c/n", { view: "CustomResourceView", params: { group: "example.com", version: "v2beta1", kind: "Widget", context: "c", name: "n" } }],
  ])("%s", (path, want) => {
    const got = resolveTabPath(path);
    expect(got && { view: got.view, params: got.params }).toEqual(want);
  });

  it.each([
    "/example.com/v1/Widget/a/b/c/d",
    "/example.com/Widget",
    "/example.com/v1",
    "/",
    "/v1/Pod/prod/default/%E0%A4%A",
  ])("finds nothing for %s", (path) => {
    expect(resolveTabPath(path)).toBeUndefined();
  });

  it.each([
    ["/gateway.networking.k8s.io/v1alpha2/TCPRoute", "TCPRouteList"],
    ["/gateway.networking.k8s.io/v1alpha2/TLSRoute/c/ns/t", "TLSRouteView"],
    ["/gateway.networking.k8s.io/v1alpha2/HTTPRoute", "CustomResourcesList"],
  ])("reaches %s through its kind's own view", (path, view) => {
    expect(resolveTabPath(path)?.view).toBe(view);
  });

  it("tells entry views from chunks", () => {
    expect(resolveTabPath("/v1/Pod")?.entry).toBe(true);
    expect(resolveTabPath("/v1/PersistentVolume")?.entry).toBe(false);
    expect(resolveTabPath("/event")?.entry).toBe(false);
  });

  it("holds 122 dedicated entries and the 29 aliases that name dedicated kinds", () => {
    expect(VIEW_TABLE).toHaveLength(122);
    expect(Object.keys(KIND_ALIASES)).toHaveLength(29);
    expect(KIND_ALIASES.horizontalpodautoscaler).toEqual(["autoscaling", "v2", "HorizontalPodAutoscaler"]);
  });
});

describe("kindOfTabPath", () => {
  it.each([
    ["/apps/v1/Deployment/prod/default/web", { apiVersion: "apps/v1", kind: "Deployment" }],
    ["/deployment", { apiVersion: "apps/v1", kind: "Deployment" }],
    ["/v1/Node/prod/n1", { apiVersion: "v1", kind: "Node" }],
    ["/example.com/v1/Widget/c/ns/w", { apiVersion: "example.com/v1", kind: "Widget" }],
    ["/v1/Event", { apiVersion: "v1", kind: "Event" }],
    ["/cluster", undefined],
    ["/nothing", undefined],
  ])("%s", (path, want) => {
    expect(kindOfTabPath(path)).toEqual(want);
  });
});

describe("links", () => {
  it("encodes only the context of an object link and resolves back", () => {
    const link = objectLink("us/east", "v1", "Pod", "default", "web-0", "Logs");
    expect(link).toBe("v1/Pod/us%2Feast/default/web-0?tab=Logs");
    expect(resolveTabPath(link)?.params).toEqual({ context: "us/east", namespace: "default", name: "web-0", tab: "Logs" });
    expect(objectLink("prod", "v1", "Node", "", "n1")).toBe("v1/Node/prod/n1");
  });

  it("builds permalinks with '_' for no namespaces", () => {
    expect(permalink(["a/b", "c"], [], "/v1/Pod")).toBe("tessaryn://new_window/explore/a%2Fb,c/_/v1/Pod");
    expect(permalink(["a"], ["x", "y"], "workload")).toBe("tessaryn://new_window/explore/a/x,y/workload");
    // What the native side turns into the window address that the browser tests open.
    expect(permalink(["us/east"], ["default"], objectLink("us/east", "v1", "Pod", "default", "web-0", "Logs"))).toBe(
      "tessaryn://new_window/explore/us%2Feast/default/v1/Pod/us%2Feast/default/web-0?tab=Logs",
    );
  });

  it("carries a context with '/' through an explorer URL but splits one with ','", () => {
    const url = new URL(explorerUrl(["us/east", "a,b"], { path: "/v1/Pod", namespaces: ["x", "y"] }), "http://h");
    const segment = url.pathname.split("/")[2];
    expect(parseContextsSegment(segment)).toEqual(["us/east", "a", "b"]);
    expect(firstTabOf({ path: url.searchParams.get("path") ?? undefined, namespaces: url.searchParams.get("namespaces") ?? undefined }))
      .toEqual({ path: "/v1/Pod", namespaces: ["x", "y"] });
    expect(parseContextsSegment(",prod,,")).toEqual(["prod"]);
  });

  it.each([
    [undefined, "workload"],
    ["WorkloadOverview", "workload"],
    ["Deployments", "apps/v1/Deployment"],
    ["Pods", "v1/Pod"],
  ])("initial view %s opens %s", (view, path) => {
    expect(defaultTabPath(view)).toBe(path);
  });

  it("opens the first tab at the default path when the URL names none", () => {
    expect(firstTabOf({}, "Pods")).toEqual({ path: "/v1/Pod", namespaces: [] });
  });
});
