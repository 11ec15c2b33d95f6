import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { replicaStatus, replicaStatusColors } from "../replicaStatus";
import { deploymentRow } from "../deployment/row";
import { statefulSetRow } from "../statefulset/row";
import { daemonSetRow } from "../daemonset/row";
import { replicaSetRow } from "../replicaset/row";
import { formatDuration, jobDuration, jobRow, jobStatus, jobStatusColors } from "../job/row";
import { nextRun, type NextRunInput } from "../cronjob/schedule";
import { cronJobRow } from "../cronjob/row";
import { replicaSummary } from "./replicaSummary";

const row = (convert: typeof deploymentRow, object: WatchedObject) => convert(baseRow(object), object, undefined);

describe("replica status", () => {
  it.each([
    [0, 0, undefined, "Idle", "muted"],
    [0, 0, 3, "Idle", "muted"],
    [3, 3, undefined, "Running", "success"],
    [3, 3, 1, "Updating", "warning"],
    [3, 3, 3, "Running", "success"],
    [0, 3, undefined, "Unavailable", "error"],
    [1, 3, undefined, "Scaling", "warning"],
  ])("ready %d of %d, updated %s: %s", (ready, desired, updated, status, color) => {
    expect(replicaStatus(ready, desired, updated)).toBe(status);
    expect(replicaStatusColors(status)).toBe(color);
  });

  // Only StatefulSets and DaemonSets pass their updated count.
  it("a rollout with 1 of 3 updated is Updating for a StatefulSet and DaemonSet, not for a Deployment", () => {
    const spec = { replicas: 3, selector: { matchLabels: { app: "web" } } };
    expect(row(deploymentRow, { spec, status: { readyReplicas: 3, updatedReplicas: 1 } }).status).toBe("Running");
    expect(row(statefulSetRow, { spec, status: { readyReplicas: 3, updatedReplicas: 1 } }).status).toBe("Updating");
    expect(row(daemonSetRow, { status: { desiredNumberScheduled: 3, numberReady: 3, updatedNumberScheduled: 1 } }).status).toBe("Updating");
  });

  it("rows carry the counts, the selector and the template's node selector", () => {
    const d = row(deploymentRow, { spec: { replicas: 0, selector: { matchLabels: { app: "web" } } }, status: {} });
    expect(d).toMatchObject({ status: "Idle", ready: 0, desired: 0, replicas: 0, childLabelSelector: { app: "web" } });
    const ds = row(daemonSetRow, { spec: { template: { spec: { nodeSelector: { "kubernetes.io/os": "linux" } } } }, status: { currentNumberScheduled: 2 } });
    expect(ds).toMatchObject({ current: 2, nodeSelector: ["kubernetes.io/os=linux"] });
    expect(row(replicaSetRow, { metadata: { annotations: { "deployment.kubernetes.io/revision": "7" } } }).revision).toBe(7);
    expect(row(replicaSetRow, { metadata: { annotations: { "deployment.kubernetes.io/revision": "x" } } }).revision).toBe(0);
  });
});

describe("Job status", () => {
  const t = (type: string, reason?: string, status = "True") => ({ type, status, reason });
  it.each([
    [{}, "Pending", "warning"],
    [{ active: 1 }, "Running", "success"],
    [{ active: 1, conditions: [t("Suspended", undefined, "False")] }, "Running", "success"],
    [{ succeeded: 1, conditions: [t("SuccessCriteriaMet", "CompletionsReached"), t("Complete", "CompletionsReached")] }, "Complete", "muted"],
    [{ failed: 7, conditions: [t("FailureTarget", "BackoffLimitExceeded"), t("Failed", "BackoffLimitExceeded")] }, "BackoffLimitExceeded", "error"],
    [{ active: 1, conditions: [t("Suspended")] }, "Suspended", "warning"],
    [{ active: 1, conditions: [{ status: "True" }] }, "Unknown", "error"],
  ])("%j is %s (%s)", (status, word, color) => {
    expect(jobStatus(status)).toBe(word);
    expect(jobStatusColors(word)).toBe(color);
  });

  it.each([
    [0, "0s"],
    [59_999, "59s"],
    [60_000, "1m"],
    [61_000, "1m 1s"],
    [3_600_000, "1h"],
    [3_661_000, "1h 1m"],
    [-5000, "0s"],
  ])("a duration of %d ms reads %s", (ms, words) => expect(formatDuration(ms)).toBe(words));

  it("runs up to now without a completion, else to the completion or the first condition's time", () => {
    const now = Date.parse("2026-01-01T00:10:00Z");
    expect(jobDuration("2026-01-01T00:00:00Z", undefined, now)).toBe(600_000);
    expect(jobDuration(undefined, undefined, now)).toBeUndefined();
    const done = row(jobRow, { status: { startTime: "2026-01-01T00:00:00Z", succeeded: 1, conditions: [{ type: "Complete", status: "True", lastTransitionTime: "2026-01-01T00:00:42Z" }] } });
    expect(done).toMatchObject({ duration: 42_000, completionTime: "2026-01-01T00:00:42Z", backoffLimit: 6, completions: 1 });
  });
});

describe("CronJob next run", () => {
  const input = (over: Partial<NextRunInput>): NextRunInput => ({ schedule: "*/5 * * * *", timeZone: "UTC", suspend: false, concurrencyPolicy: "Allow", active: 0, lastScheduleTime: undefined, ...over });
  const NOW = Date.parse("2026-03-29T00:58:00Z");
  it.each([
    ["every 5 minutes", {}, "2026-03-29T01:00:00.000Z"],
    // 01:00 UTC that night is the moment Berlin moves from 02:00 to 03:00.
    ["in Berlin", { timeZone: "Europe/Berlin" }, "2026-03-29T03:00:00.000+02:00"],
    // The next 01:00 in Berlin falls after the change: an offset of +02:00.
    ["daily at 01:00 over the spring change", { schedule: "0 1 * * *", timeZone: "Europe/Berlin" }, "2026-03-30T01:00:00.000+02:00"],
    ["in New York", { schedule: "@midnight", timeZone: "America/New_York" }, "2026-03-29T00:00:00.000-04:00"],
    ["a Kubernetes macro", { schedule: "@hourly" }, "2026-03-29T01:00:00.000Z"],
    ["after a later last schedule", { lastScheduleTime: "2026-03-29T01:00:00Z" }, "2026-03-29T01:05:00.000Z"],
    // A missed run is not the next one.
    ["after now when the last schedule is long past", { lastScheduleTime: "2026-03-20T00:00:00Z" }, "2026-03-29T01:00:00.000Z"],
    ["after now when the last schedule is no time", { lastScheduleTime: "yesterday" }, "2026-03-29T01:00:00.000Z"],
    ["none while suspended", { suspend: true }, undefined],
    ["none with Forbid and an active job", { concurrencyPolicy: "Forbid", active: 1 }, undefined],
    ["with Forbid and no active job", { concurrencyPolicy: "Forbid" }, "2026-03-29T01:00:00.000Z"],
    ["none without a schedule", { schedule: "  " }, undefined],
    ["none for a schedule the parser rejects", { schedule: "every day" }, undefined],
    ["none for an unknown zone", { timeZone: "Nowhere/City" }, undefined],
  ])("%s", (_, over, expected) => expect(nextRun(input(over), NOW)).toBe(expected));

  it("the row's status follows suspend and the zone defaults to UTC", () => {
    const object = { spec: { schedule: "* * * * *", suspend: true, jobTemplate: { spec: { template: { spec: { serviceAccountName: "runner" } } } } }, status: { active: [{ name: "a" }] } };
    expect(row(cronJobRow, object)).toMatchObject({ status: "Paused", timeZone: "UTC", active: 1, suspend: true, nextRun: undefined });
    expect((row(cronJobRow, object).references as { name: string }[]).map((r) => r.name)).toEqual(["runner"]);
  });
});

describe("replica summary", () => {
  const summary = (kind: string, counts: Record<string, number>) =>
    replicaSummary(kind, { ...baseRow({}), ...counts }).map((p) => (p.color ? `${p.text} (${p.color})` : p.text));
  it.each([
    ["Deployment", { desired: 3, updated: 3, ready: 3, available: 3 }, ["3 desired", "3 updated", "3 ready", "3 available"]],
    ["Deployment", { desired: 3, updated: 1, ready: 0, available: 2 }, ["3 desired", "1 updated (warning)", "0 ready (error)", "2 available (warning)"]],
    ["Deployment", { desired: 0, updated: 0, ready: 0, available: 0 }, ["0 desired", "0 updated", "0 ready", "0 available"]],
    ["DaemonSet", { desired: 2, updated: 2, current: 1, ready: 2, available: 2 }, ["2 desired", "2 updated", "1 current (warning)", "2 ready", "2 available"]],
    ["ReplicaSet", { desired: 1, ready: 1, available: 1 }, ["1 desired", "1 ready", "1 available"]],
  ])("%s %j", (kind, counts, parts) => expect(summary(kind, counts)).toEqual(parts));
});
