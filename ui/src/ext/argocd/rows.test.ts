import { describe, expect, it } from "vitest";
import { baseRow, type Row, type WatchedObject } from "../../watch";
import { applicationRow, applicationStatus, applicationStatusColors, healthColors, syncColors } from "./rows";

const row = (object: object): Row => applicationRow(baseRow(object as WatchedObject), object as WatchedObject, undefined);

describe("application status", () => {
  it.each([
    ["Synced", "Healthy", "Healthy", "success"],
    ["Synced", "Degraded", "Degraded", "error"],
    ["OutOfSync", "Healthy", "Drift", "warning"],
    ["OutOfSync", "Degraded", "Broken", "error"],
    ["OutOfSync", "Progressing", "Drift", "warning"],
    ["Synced", "Progressing", "Deploying", "info"],
    ["Unknown", "Progressing", "Deploying", "info"],
    ["OutOfSync", "Missing", "Drift", "warning"],
    ["Unknown", "Healthy", "Unknown", "error"],
    ["Synced", "Suspended", "Suspended", "muted"],
    ["Synced", "Missing", "Missing", "muted"],
  ])("%s and %s read %s", (sync, health, status, color) => {
    expect(applicationStatus(sync, health)).toBe(status);
    expect(applicationStatusColors(status)).toBe(color);
  });

  it.each([
    [syncColors, { Synced: "success", OutOfSync: "warning", Unknown: "error", Other: "muted" }],
    [healthColors, { Healthy: "success", Degraded: "error", Progressing: "warning", Suspended: "info", Missing: "error", Unknown: "error", Other: "muted" }],
  ])("colours sync and health words", (colors, expected) => {
    for (const [word, color] of Object.entries(expected)) expect(colors(word)).toBe(color);
  });
});

describe("application rows", () => {
  it("reads an application with defaults where fields are missing", () => {
    expect(row({ metadata: { name: "a", namespace: "argocd" } })).toMatchObject({
      status: "Unknown",
      syncStatus: "Unknown",
      healthStatus: "Unknown",
      project: "default",
      repoURL: "",
      targetRevision: "HEAD",
      revision: "",
      server: "",
      autoSync: "No",
      prune: "No",
      selfHeal: "No",
    });
  });

  it("takes the first of several sources, the destination's name before its server, and the automation", () => {
    const r = row({
      metadata: { name: "a", namespace: "argocd" },
      spec: {
        project: "shop",
        sources: [{ repoURL: "https://github.com/o/one.git", targetRevision: "v1" }, { repoURL: "https://github.com/o/two" }],
        destination: { name: "prod", server: "https://kubernetes.default.svc", namespace: "web" },
        syncPolicy: { automated: { selfHeal: true } },
      },
      status: { sync: { status: "Synced", revision: "abc1234" }, health: { status: "Healthy" } },
    });
    expect(r).toMatchObject({
      status: "Healthy",
      project: "shop",
      repoURL: "https://github.com/o/one.git",
      targetRevision: "v1",
      revision: "abc1234",
      server: "prod",
      destinationNamespace: "web",
      autoSync: "Yes",
      prune: "No",
      selfHeal: "Yes",
    });
  });

  it("prefers spec.source to spec.sources, and an empty automated block still means auto-sync", () => {
    const r = row({ metadata: { name: "a" }, spec: { source: { repoURL: "s" }, sources: [{ repoURL: "x" }], syncPolicy: { automated: {} } } });
    expect(r).toMatchObject({ repoURL: "s", autoSync: "Yes", prune: "No" });
  });
});
