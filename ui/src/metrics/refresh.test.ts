import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import "../kinds/pod/row";
import "../kinds/node/row";
import "../kinds/deployment/row";
import { ResourceCache } from "../watch/resourceCache";
import { createRowStore } from "../watch/rowStore";
import type { ListMetricsRequest } from "../watch/metrics";
import type { ColumnsDef } from "../watch/columns";
import type { WatchedObject } from "../watch/types";
import { outcomeOf } from "./notices";
import { MetricsNotReady, PartialMetricsFailure, refreshListMetrics, refreshObjectMetrics, refreshTogether } from "./refresh";

const columnsDef: ColumnsDef = { name: { title: "Name" }, cpuUsage: { title: "CPU Usage", metrics: true } };

const object = (context: string, apiVersion: string, kind: string, name: string, namespace = "", extra: Partial<WatchedObject> = {}): WatchedObject => ({
  apiVersion,
  kind,
  metadata: { name, namespace, uid: `${context}-${name}`, resourceVersion: "1" },
  headers: { context },
  ...extra,
});

type Call = [string, Record<string, unknown>];

function setUp(kind: string, apiVersion: string, objects: WatchedObject[], answer: (command: string, args: Record<string, unknown>) => unknown, sortBy = "name") {
  const cache = new ResourceCache();
  const rows = createRoot(() => createRowStore({ by: sortBy, dir: "desc" }));
  rows.applyChanges({ insert: objects.map((o) => cache.add(o)) });
  const calls: Call[] = [];
  const call = async <T,>(command: string, args: Record<string, unknown>) => {
    calls.push([command, args]);
    const a = answer(command, args);
    if (a instanceof Error) throw a;
    return a as T;
  };
  const contexts = [...new Set(objects.map((o) => o.headers!.context))];
  const request = (extra: Partial<ListMetricsRequest> = {}): ListMetricsRequest => ({
    apiVersion,
    kind,
    subscriberId: "sub-1",
    contexts,
    namespaces: [],
    columnsDef,
    cache,
    rows,
    connected: () => true,
    ...extra,
  });
  return { cache, rows, calls, call, request };
}

const pod = (name: string, cpu: string, memory = "1Mi") => ({ metadata: { name, namespace: "ns" }, containers: [{ name: "app", usage: { cpu, memory } }] });
// A list's answer holds each pod's usage alone, in the UI's units or as a text left to the UI.
const podUsage = (name: string, cpu: number | string, memory: number | string = 1024) => ["ns", name, "app", cpu, memory];

describe("refreshListMetrics", () => {
  it("asks for a list's pods per pair and stores each pod's per-container usage", async () => {
    const objects = ["a", "b", "c"].map((name) => object("east", "v1", "Pod", name, "ns"));
    const t = setUp("Pod", "v1", objects, () => [podUsage("a", 250, 65536), ["ns", "c", "app", "1.5", "64Mi", "side", 2, 10]]);
    await refreshListMetrics(t.request({ namespaces: ["ns"] }), { manualRefresh: true }, t.call);
    expect(t.calls).toEqual([["fetch_pod_metrics", { namespace: "ns", context: "east", fieldSelector: "", subscriberId: "sub-1", manualRefresh: true, compact: true }]]);
    const metrics = (name: string) => t.cache.get({ context: "east", apiVersion: "v1", kind: "Pod", namespace: "ns", name })?.headers?.metrics;
    expect(metrics("a")).toEqual({ app: { cpuUsage: 250, memoryUsage: 65536 } });
    expect(metrics("c")).toEqual({ app: { cpuUsage: 1500, memoryUsage: 65536 }, side: { cpuUsage: 2, memoryUsage: 10 } });
    const row = (name: string) => t.rows.state.rows.find((r) => r.name === name);
    expect([row("a")?.cpuUsage, row("b")?.cpuUsage, row("c")?.cpuUsage, row("c")?.memoryUsage]).toEqual([250, undefined, 1502, 65546]);
  });

  it("keeps a usage that does not read unknown, and the pod's total with it", async () => {
    const t = setUp("Pod", "v1", [object("east", "v1", "Pod", "a", "ns")], () => [["ns", "a", "app", "lots", 1024, "side", 2, 10]]);
    await refreshListMetrics(t.request({ namespaces: ["ns"] }), { manualRefresh: true }, t.call);
    const row = t.rows.state.rows.find((r) => r.name === "a");
    expect([row?.cpuUsage, row?.memoryUsage]).toEqual([undefined, 1034]);
  });

  it("stores a node's usage under __TOTAL__", async () => {
    const t = setUp("Node", "v1", [object("east", "v1", "Node", "n1")], () => [["n1", 1500, "2Gi"]]);
    await refreshListMetrics(t.request(), {}, t.call);
    expect(t.calls[0]).toEqual(["fetch_node_metrics", { context: "east", fieldSelector: "", subscriberId: "sub-1", manualRefresh: false, compact: true }]);
    expect(t.cache.get({ context: "east", apiVersion: "v1", kind: "Node", name: "n1" })?.headers?.metrics).toEqual({ __TOTAL__: { cpuUsage: 1500, memoryUsage: 2097152 } });
  });

  it("sends controllers with a selector by uid and stores the answer by uid", async () => {
    const deployment = (name: string, selector?: Record<string, string>) =>
      object("east", "apps/v1", "Deployment", name, "ns", { spec: selector ? { selector: { matchLabels: selector } } : {} });
    const t = setUp("Deployment", "apps/v1", [deployment("web", { app: "web" }), deployment("bare")], () => ({ "east-web": { app: { cpuUsage: 30, memoryUsage: 2048 } } }));
    // The selector is the row's childLabelSelector; the workload rows set it.
    t.rows.applyChanges({ upsert: t.rows.state.rows.map((r) => ({ ...r, childLabelSelector: r.name === "web" ? { app: "web" } : undefined })), force: true });
    await refreshListMetrics(t.request({ namespaces: ["ns"] }), {}, t.call);
    expect(t.calls).toEqual([["fetch_controller_metrics", { context: "east", namespace: "ns", controllers: [{ id: "east-web", namespace: "ns", matchLabels: { app: "web" } }] }]]);
    expect(t.rows.state.rows.find((r) => r.name === "web")?.cpuUsage).toBe(30);
  });

  it("re-sorts a list sorted by usage only when a usage changed", async () => {
    let answer = [podUsage("a", 100), podUsage("b", 200)];
    const t = setUp("Pod", "v1", [object("east", "v1", "Pod", "a", "ns"), object("east", "v1", "Pod", "b", "ns")], () => answer, "cpuUsage");
    await refreshListMetrics(t.request(), {}, t.call);
    expect(t.rows.state.rows.map((r) => r.name)).toEqual(["b", "a"]);
    answer = [podUsage("a", 300)];
    await refreshListMetrics(t.request(), {}, t.call);
    expect(t.rows.state.rows.map((r) => r.name)).toEqual(["a", "b"]);
  });

  it("leaves a stored object alone when its metrics are the same", async () => {
    const t = setUp("Pod", "v1", [object("east", "v1", "Pod", "a", "ns")], () => [podUsage("a", 100)]);
    await refreshListMetrics(t.request(), {}, t.call);
    const stored = t.cache.get({ context: "east", apiVersion: "v1", kind: "Pod", namespace: "ns", name: "a" })!.headers!.metrics;
    await refreshListMetrics(t.request(), {}, t.call);
    expect(t.cache.get({ context: "east", apiVersion: "v1", kind: "Pod", namespace: "ns", name: "a" })!.headers!.metrics).toBe(stored);
  });

  it("skips contexts that are not connected; with none it asks nothing and is not ready, which is no failure", async () => {
    const t = setUp("Pod", "v1", [object("east", "v1", "Pod", "a", "ns"), object("west", "v1", "Pod", "a", "ns")], () => []);
    await refreshListMetrics(t.request({ connected: (c) => c === "west" }), {}, t.call);
    expect(t.calls.map(([, a]) => a.context)).toEqual(["west"]);
    const early = await outcomeOf(refreshListMetrics(t.request({ connected: () => false }), {}, t.call));
    expect(early.outcome).toBe("not-ready");
    expect(early.error).toBeInstanceOf(MetricsNotReady);
    expect(t.calls).toHaveLength(1);
    // Every cluster refusing is the complete failure that stops the timer.
    const refused = setUp("Pod", "v1", [object("east", "v1", "Pod", "a", "ns")], () => new Error("503: service unavailable"));
    expect((await outcomeOf(refreshListMetrics(refused.request(), {}, refused.call))).outcome).toBe("failure");
  });

  it("stores what some contexts answered and names the others in a partial failure", async () => {
    const down = new Error("503: service unavailable");
    const objects = ["east", "west", "north"].map((c) => object(c, "v1", "Pod", "a", "ns"));
    const t = setUp("Pod", "v1", objects, (_c, args) => (args.context === "east" ? [podUsage("a", 100)] : down));
    const failure = await refreshListMetrics(t.request(), {}, t.call).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(PartialMetricsFailure);
    expect((failure as PartialMetricsFailure).succeeded).toEqual(["east"]);
    expect((failure as PartialMetricsFailure).failed).toEqual(["west", "north"]);
    expect((failure as Error).message).toBe("Metrics unavailable for: west, north");
    expect(t.rows.state.rows.find((r) => r.context === "east")?.cpuUsage).toBe(100);
  });

  it("rejects with the first failure when every context fails", async () => {
    const t = setUp("Pod", "v1", [object("east", "v1", "Pod", "a", "ns")], () => new Error("503: down"));
    await expect(refreshListMetrics(t.request(), {}, t.call)).rejects.toThrow("503: down");
  });
});

describe("refreshObjectMetrics", () => {
  const setUpObject = (o: WatchedObject, answer: unknown, connected = true) => {
    const cache = new ResourceCache();
    cache.add(o);
    const calls: Call[] = [];
    const shown: WatchedObject[] = [];
    const call = async <T,>(command: string, args: Record<string, unknown>) => (calls.push([command, args]), answer as T);
    const ref = { context: "east", apiVersion: o.apiVersion!, kind: o.kind!, namespace: o.metadata!.namespace, name: o.metadata!.name! };
    const run = () => refreshObjectMetrics({ ref, cache, show: (x) => shown.push(x), connected: () => connected }, {}, call);
    return { cache, calls, shown, run };
  };

  it.each([
    {
      case: "a node by name",
      object: object("east", "v1", "Node", "n1"),
      answer: [{ metadata: { name: "n1" }, usage: { cpu: "1", memory: "1Mi" } }],
      call: ["fetch_node_metrics", { context: "east", fieldSelector: "metadata.name=n1", manualRefresh: false }],
      metrics: { __TOTAL__: { cpuUsage: 1000, memoryUsage: 1024 } },
    },
    {
      case: "a pod in its namespace",
      object: object("east", "v1", "Pod", "p", "ns"),
      answer: [pod("p", "5m")],
      call: ["fetch_pod_metrics", { namespace: "ns", context: "east", fieldSelector: "metadata.name=p", manualRefresh: false }],
      metrics: { app: { cpuUsage: 5, memoryUsage: 1024 } },
    },
    {
      case: "a controller by uid and matchLabels; a missing answer stores an empty map",
      object: object("east", "apps/v1", "Deployment", "web", "ns", { spec: { selector: { matchLabels: { app: "web" } } } }),
      answer: {},
      call: ["fetch_controller_metrics", { context: "east", namespace: "ns", controllers: [{ id: "east-web", namespace: "ns", matchLabels: { app: "web" } }] }],
      metrics: {},
    },
  ])("$case", async ({ object: o, answer, call, metrics }) => {
    const t = setUpObject(o, answer);
    await t.run();
    expect(t.calls).toEqual([call]);
    expect(t.shown.at(-1)?.headers?.metrics).toEqual(metrics);
  });

  it("asks nothing while disconnected, nor for a controller without matchLabels", async () => {
    const a = setUpObject(object("east", "v1", "Pod", "p", "ns"), [], false);
    await a.run();
    const b = setUpObject(object("east", "apps/v1", "Deployment", "web", "ns", { spec: { selector: { matchExpressions: [] } } }), {});
    await b.run();
    expect([...a.calls, ...b.calls]).toEqual([]);
  });
});

describe("refreshTogether", () => {
  it("runs every refresher with the same options and fails when one fails", async () => {
    const seen: unknown[] = [];
    const ok = async (o?: unknown) => void seen.push(o);
    await refreshTogether(ok, undefined, ok)({ manualRefresh: true });
    expect(seen).toEqual([{ manualRefresh: true }, { manualRefresh: true }]);
    const failing = async () => {
      throw new Error("down");
    };
    await expect(refreshTogether(ok, failing)({})).rejects.toThrow("down");
    expect(seen).toHaveLength(3);
  });
});
