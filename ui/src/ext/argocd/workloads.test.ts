import { describe, expect, it } from "vitest";
import { historyRows } from "./history";
import { cardStatus, managedWorkloads, watchGroups } from "./workloads";

describe("workload cards", () => {
  it("keeps the workload kinds of status.resources, one watcher group per apiVersion, kind and namespace", () => {
    const workloads = managedWorkloads({
      resources: [
        { group: "apps", version: "v1", kind: "Deployment", namespace: "web", name: "front" },
        { group: "apps", version: "v1", kind: "Deployment", namespace: "web", name: "back" },
        { group: "argoproj.io", version: "v1alpha1", kind: "Rollout", namespace: "web", name: "canary" },
        { group: "apps", kind: "Deployment", namespace: "other", name: "x" },
        { version: "v1", kind: "Service", namespace: "web", name: "front" },
        { group: "apps", version: "v1", kind: "StatefulSet", namespace: "web", name: "" },
      ],
    });
    expect(workloads.map((w) => `${w.apiVersion} ${w.kind} ${w.namespace}/${w.name}`)).toEqual([
      "apps/v1 Deployment web/front",
      "apps/v1 Deployment web/back",
      "argoproj.io/v1alpha1 Rollout web/canary",
      "apps/v1 Deployment other/x",
    ]);
    expect(watchGroups(workloads).map((g) => `${g.kind} ${g.namespace} ${[...g.names].join(",")}`)).toEqual([
      "Deployment web front,back",
      "Rollout web canary",
      "Deployment other x",
    ]);
  });

  it.each([
    ["Deployment", { spec: { replicas: 3 }, status: { readyReplicas: 3 } }, "Running", "success", { ready: 3, desired: 3 }],
    ["StatefulSet", { spec: { replicas: 2 }, status: {} }, "Unavailable", "error", { ready: 0, desired: 2 }],
    ["DaemonSet", { status: { numberReady: 2, desiredNumberScheduled: 2, updatedNumberScheduled: 1 } }, "Updating", "warning", { ready: 2, desired: 2 }],
    ["Rollout", { status: { phase: "Paused" } }, "Paused", "info", undefined],
    ["Rollout", { status: {} }, "Unknown", "muted", undefined],
  ])("%s %j reads %s", (kind, object, status, color, progress) => {
    const card = cardStatus(kind, object);
    expect([card.status, card.colors(card.status), card.progress]).toEqual([status, color, progress]);
  });
});

describe("history", () => {
  const now = Date.parse("2026-01-01T12:00:00Z");
  it("lists deployments newest first with short revisions, their links and times", () => {
    const rows = historyRows(
      {
        status: {
          history: [
            { id: 1, revision: "1111111aaaa", source: { repoURL: "https://github.com/o/r.git", path: "guestbook" }, deployStartedAt: "2026-01-01T10:00:00Z", deployedAt: "2026-01-01T10:02:00Z" },
            { id: 3, revision: "3333333cccc", source: { repoURL: "https://charts.example.com", chart: "web", targetRevision: "1.2.0" } },
            { id: 2, source: { repoURL: "https://git.example.com/r" } },
          ],
        },
      },
      now,
    );
    expect(rows).toEqual([
      { id: "3", revision: "3333333", link: undefined, what: "web @ 1.2.0", started: "", deployed: "" },
      { id: "2", revision: "", link: undefined, what: "https://git.example.com/r", started: "", deployed: "" },
      { id: "1", revision: "1111111", link: "https://github.com/o/r/tree/1111111aaaa", what: "guestbook", started: "2h ago", deployed: "1h 58m ago (2m)" },
    ]);
  });
});
