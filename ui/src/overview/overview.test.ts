import { createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import { parseFilter } from "../filter";
import { ManualClock } from "../watch/testSupport";
import { everyChange, type Row } from "../watch";
import { cardShown, filteredListPath, filterTerm, summarizeCard } from "./cards";
import { combinedStatus } from "./PageFrame";
import { recentRestarts, restartHeadersShown, restartReasonColor } from "./restarts";
import { presetByName, presetLabel, readPreset, readThreshold } from "./settings";
import { createThrottle } from "./throttle";
import { throttledMemo } from "./throttled";
import { createRowStore } from "../watch/rowStore";
import { abnormalContainers, contextUsage, highUsageNodes, type PodUsage } from "./usage";
import { recentWarnings } from "./warnings";

const row = (fields: Record<string, unknown>): Row => ({ context: "c", name: "n", namespace: "ns", resourceVersion: "1", creationTimestamp: "", uid: String(Math.random()), labels: {}, annotations: {}, ...fields }) as Row;
const colors: Record<string, "success" | "warning" | "error" | "info" | "muted"> = { Running: "success", Pending: "warning", Failed: "error", Completed: "muted", Terminating: "info" };
const colorOf = (r: Row) => colors[String(r.status)] ?? "error";

describe("a panel's connection over its lists", () => {
  const ok = { connected: true, error: false, code: 0, message: "" };
  const down = { connected: false, error: true, code: 0, message: "refused" };
  it.each([
    ["unanswered while one list is", [{ a: ok }, {}], undefined],
    ["failed when one list failed, answered or not", [{ a: down }, {}], down],
    ["failed over connected", [{ a: ok }, { a: down }], down],
    ["connected once every list is", [{ a: ok }, { a: ok }], ok],
  ])("%s", (_, perContexts, want) => {
    expect(combinedStatus(["a"], perContexts)).toEqual({ a: want });
  });
});

describe("status card", () => {
  it.each([
    ["groups by status in colour order", ["Failed", "Running", "Pending", "Running"], [["Running", 2, "success"], ["Pending", 1, "warning"], ["Failed", 1, "error"]], 4, [["success", 0.5], ["warning", 0.25], ["error", 0.25]]],
    ["leaves muted groups out of the total and the bar", ["Completed", "Running", "Completed"], [["Running", 1, "success"], ["Completed", 2, "muted"]], 1, [["success", 1]]],
    ["merges statuses of one colour into one segment", ["Failed", "CrashLoopBackOff", "Running"], [["Running", 1, "success"], ["Failed", 1, "error"], ["CrashLoopBackOff", 1, "error"]], 3, [["success", 1 / 3], ["error", 2 / 3]]],
    ["draws no segment with only muted rows", ["Completed"], [["Completed", 1, "muted"]], 0, []],
  ])("%s", (_, statuses, groups, total, segments) => {
    const summary = summarizeCard(statuses.map((status) => row({ status })), colorOf);
    expect(summary.groups.map((g) => [g.status, g.count, g.color])).toEqual(groups);
    expect(summary.total).toBe(total);
    expect(summary.segments.map((s) => [s.color, s.share])).toEqual(segments);
  });

  it("takes a group's colour from its first row, and mutes a kind without colours", () => {
    const byReady = (r: Row) => (r.ready === r.replicas ? "success" : "warning");
    const summary = summarizeCard([row({ status: "Running", ready: 1, replicas: 2 }), row({ status: "Running", ready: 2, replicas: 2 })], byReady);
    expect(summary.groups).toEqual([{ status: "Running", count: 2, color: "warning" }]);
    expect(summarizeCard([row({ status: "Ready" })], undefined)).toEqual({ groups: [{ status: "Ready", count: 1, color: "muted" }], total: 0, segments: [] });
  });

  it.each([
    ["status", "Running", "status=Running"],
    ["status", "Not Ready", '"status=Not Ready"'],
    ["status", "Init:0/1", '"status=Init:0/1"'],
    ["status", "a|b", '"status=a|b"'],
    ["reason", "Back Off", '"reason=Back Off"'],
    ["reason", 'say "x"', '"reason=say x"'],
  ] as const)("a %s term for %j reads %j", (key, value, term) => {
    expect(filterTerm(key, value)).toBe(term);
  });

  it("a quoted term is one phrase of the filter, and the path carries it encoded", () => {
    expect(parseFilter(filterTerm("status", "Not Ready")).node).toEqual({ type: "text", text: "status=not ready" });
    expect(filteredListPath("/v1/Node", '"status=Not Ready"')).toBe("/v1/Node?filter=%22status%3DNot%20Ready%22");
  });

  it.each([
    [{ rows: 1, failed: false, loading: false, loadingLong: false }, true],
    [{ rows: 0, failed: true, loading: false, loadingLong: false }, true],
    [{ rows: 0, failed: false, loading: true, loadingLong: false }, false],
    [{ rows: 0, failed: false, loading: true, loadingLong: true }, true],
    [{ rows: 0, failed: false, loading: false, loadingLong: true }, false],
  ])("shown for %j: %s", (input, shown) => {
    expect(cardShown(input)).toBe(shown);
  });
});

describe("throttle", () => {
  it("runs once per spread period, the requests in between folded in", async () => {
    const clock = new ManualClock();
    const runs: number[] = [];
    const t = createThrottle(() => runs.push(clock.now), 1000, { clock, random: () => 0 });
    t.request(false);
    t.request(false);
    await clock.advance(799);
    expect(runs).toEqual([]);
    await clock.advance(1);
    expect(runs).toEqual([800]);
    const late = createThrottle(() => runs.push(clock.now), 1000, { clock, random: () => 0.75 });
    late.request(false);
    await clock.advance(1099);
    expect(runs).toEqual([800]);
    await clock.advance(1);
    expect(runs).toEqual([800, 1900]);
  });

  it("runs at once when asked to, dropping the waiting run; stop drops it too", async () => {
    const clock = new ManualClock();
    const runs: number[] = [];
    const t = createThrottle(() => runs.push(clock.now), 1000, { clock, random: () => 0.5 });
    t.request(false);
    t.request(true);
    expect(runs).toEqual([0]);
    await clock.advance(5000);
    expect(runs).toEqual([0]);
    t.request(false);
    t.stop();
    await clock.advance(5000);
    expect(runs).toEqual([0]);
  });

  it("a memo recomputes at once while its result is empty, then at the period", async () => {
    const clock = new ManualClock();
    const [items, setItems] = createSignal<number[]>([]);
    const { sum, dispose } = createRoot((dispose) => ({ sum: throttledMemo(items, (xs) => xs.slice(), { period: 200, empty: (r) => r.length === 0, deps: { clock, random: () => 0.5 } }), dispose }));
    setItems([1]);
    expect(sum()).toEqual([1]);
    setItems([1, 2]);
    expect(sum()).toEqual([1]);
    await clock.advance(199);
    expect(sum()).toEqual([1]);
    await clock.advance(1);
    expect(sum()).toEqual([1, 2]);
    dispose();
  });
});

describe("every change of a list", () => {
  it("a card hears of a row whose status changed in place, a panel of new usage", async () => {
    const clock = new ManualClock();
    const store = createRowStore({ by: "name", dir: "asc" });
    const pod = row({ uid: "p", status: "Pending", resourceVersion: "1" });
    store.applyChanges({ insert: [pod] });
    const { summary, usage, dispose } = createRoot((dispose) => ({
      summary: throttledMemo(() => everyChange(store), (rows) => summarizeCard(rows, colorOf), { period: 200, empty: (s) => s.groups.length === 0, deps: { clock, random: () => 0.5 } }),
      usage: throttledMemo(() => everyChange(store), (rows) => rows.map((r) => r.cpuUsage), { period: 200, empty: () => false, deps: { clock, random: () => 0.5 } }),
      dispose,
    }));
    store.applyChanges({ upsert: [{ ...pod, status: "Running", resourceVersion: "2" }] });
    store.updateMetrics([{ ...pod, cpuUsage: 0.25 }]);
    await clock.advance(200);
    expect(summary().groups.map((g) => g.status)).toEqual(["Running"]);
    expect(usage()).toEqual([0.25]);
    dispose();
  });
});

const NOW = Date.parse("2026-03-01T12:00:00Z");
const ago = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

describe("recent warnings", () => {
  it("sums counts per reason, keeps the latest time, skips nodes and older events", () => {
    const { sums, total } = recentWarnings(
      [
        row({ reason: "BackOff", count: 3, lastSeen: ago(20), regardingKind: "Pod" }),
        row({ reason: "BackOff", count: 2, lastSeen: ago(5), regardingKind: "Pod" }),
        row({ reason: "FailedMount", count: 1, lastSeen: ago(10), regardingKind: "Pod" }),
        row({ reason: "NodeNotReady", count: 7, lastSeen: ago(1), regardingKind: "Node" }),
        row({ reason: "Old", count: 4, lastSeen: ago(61), regardingKind: "Pod" }),
        row({ reason: "NoTime", count: 4, lastSeen: "", regardingKind: "Pod" }),
      ],
      NOW,
    );
    expect(sums).toEqual([
      { reason: "BackOff", count: 5, lastSeen: ago(5) },
      { reason: "FailedMount", count: 1, lastSeen: ago(10) },
    ]);
    expect(total).toBe(6);
  });
});

describe("recent restarts", () => {
  it("keeps the last hour's restarts, newest first, grouped by context and namespace", () => {
    const groups = recentRestarts(
      [
        row({ name: "a", namespace: "x", lastRestart: ago(30) }),
        row({ name: "b", namespace: "y", lastRestart: ago(5) }),
        row({ name: "c", namespace: "x", lastRestart: ago(10) }),
        row({ name: "old", namespace: "x", lastRestart: ago(120) }),
        row({ name: "never", namespace: "x" }),
      ],
      NOW,
    );
    expect(groups.map((g) => [g.namespace, g.pods.map((p) => p.name)])).toEqual([
      ["y", ["b"]],
      ["x", ["c", "a"]],
    ]);
  });

  it.each([
    [1, 1, false],
    [1, 0, true],
    [1, 2, true],
    [2, 1, true],
  ])("with %i contexts and %i namespaces headers shown: %s", (contexts, namespaces, shown) => {
    expect(restartHeadersShown(contexts, namespaces)).toBe(shown);
  });

  it("mutes a completed run and marks any other reason as an error", () => {
    expect([restartReasonColor("Completed"), restartReasonColor("Error (1)"), restartReasonColor("OOMKilled")]).toEqual(["muted", "error", "error"]);
  });
});

describe("stored settings", () => {
  it.each([
    ["70", 70],
    ["95", 95],
    ["75", 95],
    ["abc", 95],
    [null, 95],
  ])("threshold %j reads as %i", (text, value) => {
    expect(readThreshold(text)).toBe(value);
  });

  it.each([
    ['{"name":"requests-25","target":"requests","value":25,"operator":"lower"}', "requests-25", "< 25% of Requests"],
    ['{"name":"requests-200","target":"limit","value":1,"operator":"lower"}', "requests-200", "> 200% of Requests"],
    ['{"name":"limit-42"}', "limit-95", "> 95% of Limit"],
    ["not json", "limit-95", "> 95% of Limit"],
    [null, "limit-95", "> 95% of Limit"],
  ])("preset %j reads as %s", (text, name, label) => {
    const p = readPreset(text);
    expect([p.name, presetLabel(p)]).toEqual([name, label]);
  });

  it("a preset up to 50 % looks for lower usage, above it for higher", () => {
    expect([presetByName("requests-50")?.operator, presetByName("requests-125")?.operator, presetByName("limit-70")?.operator]).toEqual(["lower", "higher", "higher"]);
  });
});

describe("node usage", () => {
  const node = (name: string, cpuUsage?: number, memoryUsage?: number) => row({ name, cpuUsage, memoryUsage, cpuCapacity: 1000, memoryCapacity: 1000, cpuLimits: 900, memoryLimits: 800, podLimits: 110 });

  it("lists nodes above the threshold by their higher ratio, skipping those without usage", () => {
    const nodes = [node("calm", 100, 100), node("memory", 100, 750), node("cpu", 900, 10), node("unknown")];
    expect(highUsageNodes(nodes, 95)).toEqual([]);
    expect(highUsageNodes(nodes, 70).map((n) => [n.row.name, n.cpu, n.memory])).toEqual([
      ["cpu", 0.9, 0.01],
      ["memory", 0.1, 0.75],
    ]);
  });

  it("sums a context's nodes and the requests of the pods on them", () => {
    const nodes = [node("a", 100, 200), node("b", 50, 100), { ...node("z", 1, 1), context: "other" }];
    const pods = [row({ node: "a", cpuRequests: 100, memoryRequests: 64 }), row({ node: "b", cpuRequests: 50 }), row({ node: "" }), { ...row({ node: "z", cpuRequests: 9 }), context: "other" }];
    expect(contextUsage(["c"], nodes, pods)).toEqual([
      { context: "c", cpuUsage: 150, memoryUsage: 300, cpuCapacity: 2000, memoryCapacity: 2000, pods: 2, podLimit: 220, cpuRequests: 150, memoryRequests: 64, cpuAllocatable: 1800, memoryAllocatable: 1600 },
    ]);
  });
});

describe("abnormal usage", () => {
  const pod = (name: string, containers: PodUsage["containers"], metrics: PodUsage["metrics"]): PodUsage => ({ context: "c", namespace: "ns", name, containers, metrics });
  const limit95 = presetByName("limit-95")!;
  const below25 = presetByName("requests-25")!;

  it.each([
    ["near its CPU limit", limit95, { limits: { cpu: "100m", memory: "1Gi" } }, { cpuUsage: 97, memoryUsage: 1024 }, 0.97],
    ["below its limit", limit95, { limits: { cpu: "100m" } }, { cpuUsage: 50 }, undefined],
    ["with a quarter of its requests", below25, { requests: { cpu: "100m" } }, { cpuUsage: 10 }, 0.1],
    ["without the target amount", limit95, { requests: { cpu: "10m" } }, { cpuUsage: 50 }, undefined],
    ["with an unreadable limit", limit95, { limits: { cpu: "lots", memory: "1Mi" } }, { cpuUsage: 50, memoryUsage: 1024 }, undefined],
    ["with a zero limit", limit95, { limits: { cpu: "0" } }, { cpuUsage: 50 }, undefined],
    ["with unreadable usage", limit95, { limits: { cpu: "100m" } }, { cpuUsage: Number.NaN }, undefined],
    ["without CPU usage, which never matches", below25, { requests: { cpu: "100m", memory: "1Gi" } }, { memoryUsage: 1048576 }, undefined],
  ])("a container %s", (_, preset, resources, usage, ratio) => {
    const found = abnormalContainers([pod("p", [{ name: "app", ...resources }], { app: usage })], preset);
    expect(found.map((m) => m.ratio)).toEqual(ratio === undefined ? [] : [ratio]);
    for (const m of found) expect(Number.isFinite(m.ratio)).toBe(true);
  });

  it("sorts matches by the higher ratio and skips containers without usage", () => {
    const found = abnormalContainers(
      [
        pod("p", [{ name: "a", limits: { cpu: "100m" } }, { name: "b", limits: { memory: "100Mi" } }, { name: "idle", limits: { cpu: "1" } }], { a: { cpuUsage: 96 }, b: { memoryUsage: 102400 } }),
        pod("q", [{ name: "c", limits: { cpu: "1", memory: "1Mi" } }], { c: { cpuUsage: 990 } }),
      ],
      limit95,
    );
    expect(found.map((m) => [m.pod, m.container, m.ratio])).toEqual([
      ["p", "b", 1],
      ["q", "c", 0.99],
      ["p", "a", 0.96],
    ]);
  });
});
