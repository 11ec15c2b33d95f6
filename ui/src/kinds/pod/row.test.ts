import { describe, expect, it } from "vitest";
import { baseRow, type Row, type WatchedObject } from "../../watch";
import { lastRestartColor, podRowState, readyColor, restartsColor, RECENT_RESTART_MS } from "./podCells";
import { podRow, podStatus, podStatusColors } from "./row";

const waiting = (reason: string) => ({ state: { waiting: { reason } } });
const terminated = (reason: string) => ({ state: { terminated: { reason } } });
const running = { state: { running: {} } };

describe("pod status", () => {
  it.each([
    ["deletion before everything", { metadata: { deletionTimestamp: "t" }, status: { reason: "Evicted", phase: "Failed" } }, "Terminating", "info"],
    ["status.reason", { status: { reason: "Evicted", phase: "Failed" } }, "Evicted", "error"],
    [
      "unscheduled",
      { status: { phase: "Pending", conditions: [{ type: "PodScheduled", status: "False", reason: "Unschedulable" }] } },
      "Unschedulable",
      "error",
    ],
    [
      "init ErrImagePull over PodInitializing",
      { status: { initContainerStatuses: [waiting("ErrImagePull")], containerStatuses: [waiting("PodInitializing")] } },
      "ErrImagePull",
      "error",
    ],
    [
      "finished init, main initialising",
      { status: { initContainerStatuses: [terminated("Completed")], containerStatuses: [waiting("PodInitializing")] } },
      "PodInitializing",
      "warning",
    ],
    ["all completed", { status: { phase: "Succeeded", containerStatuses: [terminated("Completed"), terminated("Completed")] } }, "Completed", "muted"],
    ["one of two crashed", { status: { phase: "Running", containerStatuses: [running, waiting("CrashLoopBackOff")] } }, "CrashLoopBackOff", "error"],
    ["completed beside running", { status: { phase: "Running", containerStatuses: [running, terminated("Completed")] } }, "Running", "success"],
    ["neither state", { status: { phase: "Pending", containerStatuses: [{ state: {} }] } }, "Unknown", "error"],
    ["no statuses yet", { status: { phase: "Pending" } }, "Pending", "warning"],
    ["nothing", {}, "Unknown", "error"],
  ])("%s", (_, pod, status, color) => {
    expect(podStatus(pod)).toBe(status);
    expect(podStatusColors(status)).toBe(color);
  });
});

const pod = (status: unknown, spec: unknown = { containers: [{ name: "a" }] }): WatchedObject => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { name: "p", namespace: "ns", uid: "u1" },
  headers: { context: "c" },
  spec,
  status,
});
const row = (o: WatchedObject, previous?: Row) => podRow(baseRow(o), o, previous);

describe("pod row", () => {
  it("sums restarts over init and regular containers and names the latest restart", () => {
    const r = row(
      pod({
        initContainerStatuses: [{ restartCount: 1, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: "2024-01-01T00:00:00Z" } } }],
        containerStatuses: [
          { ready: true, restartCount: 2, lastState: { terminated: { reason: "OOMKilled", exitCode: 137, signal: 9, finishedAt: "2024-01-02T00:00:00Z" } } },
          { ready: false, restartCount: 4, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: "2024-01-01T12:00:00Z" } } },
        ],
      }),
    );
    expect(r).toMatchObject({ restarts: 7, ready: 1, lastRestart: "2024-01-02T00:00:00Z", lastRestartReason: "OOMKilled (9)" });
  });

  it.each([
    [{ reason: "Error", exitCode: 1 }, "Error (1)"],
    [{ reason: "Completed", exitCode: 0 }, "Completed"],
    [{ reason: "Killed", exitCode: 0, signal: 15 }, "Killed (15)"],
  ])("restart reason of %j reads %s", (t, text) => {
    const r = row(pod({ containerStatuses: [{ lastState: { terminated: { ...t, finishedAt: "2024-01-01T00:00:00Z" } } }] }));
    expect(r.lastRestartReason).toBe(text);
  });

  it("leaves the last restart out without a finished time, and node and ip empty", () => {
    const r = row(pod({ containerStatuses: [{ restartCount: 0 }] }));
    expect(r.lastRestart).toBeUndefined();
    expect(r).toMatchObject({ node: "", ip: "", restarts: 0 });
  });

  it("keeps container names and references of the previous row of the uid", () => {
    const first = row(pod({}, { containers: [{ name: "a" }], serviceAccountName: "sa" }));
    expect(first.references).toEqual([expect.objectContaining({ kind: "ServiceAccount", name: "sa" })]);
    const next = row(pod({}, { containers: [{ name: "b" }], serviceAccountName: "other" }), first);
    expect(next.containerNames).toEqual(["a"]);
    expect(next.references).toBe(first.references);
  });
});

describe("pod cells", () => {
  it.each([
    [{ status: "Completed", ready: 0, containersCount: 1 }, "muted"],
    [{ status: "Running", ready: 2, containersCount: 2 }, "success"],
    [{ status: "Running", ready: 0, containersCount: 2 }, "error"],
    [{ status: "Running", ready: 1, containersCount: 2 }, "warning"],
  ])("ready of %j is %s", (r, color) => expect(readyColor(r as unknown as Row)).toBe(color));

  it("colours restarts and their age", () => {
    expect([0, 4, 5, 7].map(restartsColor)).toEqual(["muted", "soft", "warning", "warning"]);
    const now = Date.parse("2024-01-02T00:00:00Z");
    expect(lastRestartColor(new Date(now - RECENT_RESTART_MS + 1000).toISOString(), now)).toBe("warning");
    expect(lastRestartColor(new Date(now - RECENT_RESTART_MS - 1000).toISOString(), now)).toBe("soft");
    expect(lastRestartColor(undefined, now)).toBe("muted");
  });

  it("makes only completed rows inactive", () => {
    expect(podRowState({ status: "Completed" } as unknown as Row)).toBe("Inactive");
    expect(podRowState({ status: "Running" } as unknown as Row)).toBe("None");
  });
});

describe("pod row resources", () => {
  it("carries the pod spec's request and limit sums", () => {
    const r = row(pod({}, { containers: [{ name: "a", resources: { requests: { cpu: "250m" }, limits: { memory: "512Mi" } } }] }));
    expect(r).toMatchObject({ cpuRequests: 250, memoryLimits: 524288 });
    expect(r.cpuLimits).toBeUndefined();
  });
});
