import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { gitRepositoryRow, helmReleaseRow, helmRepositoryRow, kustomizationRow } from "./rows";
import { helmReleaseStatusColors, kustomizationStatusColors, parseInventoryId, sourceStatusColors } from "./status";
import { repositoryHref } from "./url";
import { forceReconcile, setSuspended } from "./reconcile";

const ready = (status: string, reason?: string) => ({ type: "Ready", status, reason });
const reconciling = (reason: string) => ({ type: "Reconciling", status: "True", reason });
const withConditions = (...conditions: object[]) => ({ status: { conditions } }) as WatchedObject;
const rowOf = (converter: typeof helmReleaseRow, object: WatchedObject) => converter(baseRow(object), object, undefined);

describe("Flux status words", () => {
  it.each([
    ["a failed Ready beside a reconciliation", withConditions(reconciling("Progressing"), ready("False", "InstallFailed")), "InstallFailed", "error"],
    ["a failed Ready without reason", withConditions(ready("False")), "Unknown", "error"],
    ["a reconciliation in progress", withConditions(ready("Unknown", "Progressing"), reconciling("Progressing")), "Progressing", "info"],
    ["a retry defers to Ready", withConditions(ready("True", "UpgradeSucceeded"), reconciling("ProgressingWithRetry")), "Deployed", "success"],
    ["Ready unknown with retry", withConditions(ready("Unknown", "ProgressingWithRetry"), reconciling("ProgressingWithRetry")), "ProgressingWithRetry", "warning"],
    ["no status", {} as WatchedObject, "Unknown", "error"],
  ])("HelmRelease: %s", (_, object, status, color) => {
    expect(rowOf(helmReleaseRow, object).status).toBe(status);
    expect(helmReleaseStatusColors(status)).toBe(color);
  });

  it.each([
    ["ready", withConditions(ready("True", "ReconciliationSucceeded")), "Ready", "success"],
    ["reconciling outranks a failed Ready", withConditions(ready("False", "BuildFailed"), reconciling("Progressing")), "Progressing", "info"],
    ["failed", withConditions(ready("False", "BuildFailed")), "BuildFailed", "error"],
    ["no conditions", {} as WatchedObject, "Unknown", "error"],
  ])("Kustomization: %s", (_, object, status, color) => {
    expect(rowOf(kustomizationRow, object).status).toBe(status);
    expect(kustomizationStatusColors(status)).toBe(color);
  });

  it.each([
    ["git, succeeded", gitRepositoryRow, withConditions(ready("True", "Succeeded")), "Succeeded", "success"],
    ["git, retrying", gitRepositoryRow, withConditions(ready("False", "GitOperationFailed"), reconciling("ProgressingWithRetry")), "GitOperationFailed", "error"],
    ["git, retry word as Ready's reason", gitRepositoryRow, withConditions(ready("Unknown", "ProgressingWithRetry")), "ProgressingWithRetry", "info"],
    ["helm, failing", helmRepositoryRow, withConditions(ready("False", "FetchFailed")), "FetchFailed", "error"],
    ["helm, OCI with a failing Ready", helmRepositoryRow, { spec: { type: "oci" }, ...withConditions(ready("False", "FetchFailed")) }, "Succeeded", "success"],
  ])("sources: %s", (_, converter, object, status, color) => {
    expect(rowOf(converter, object as WatchedObject).status).toBe(status);
    expect(sourceStatusColors(status)).toBe(color);
  });
});

describe("Flux row fields", () => {
  it("reads a release's chart template, else its chart reference", () => {
    const templated = rowOf(helmReleaseRow, {
      spec: { interval: "5m", suspend: true, chart: { spec: { chart: "podinfo", sourceRef: { kind: "HelmRepository", name: "podinfo" } } } },
      status: { lastAttemptedRevision: "6.5.0", history: [{ status: "superseded", lastDeployed: "a" }, { status: "deployed", lastDeployed: "b" }] },
    } as WatchedObject);
    expect(templated).toMatchObject({
      source: "HelmRepository/podinfo",
      sourceRef: { apiVersion: "source.toolkit.fluxcd.io/v1", kind: "HelmRepository", name: "podinfo" },
      chart: "podinfo",
      lastAttemptedRevision: "6.5.0",
      lastDeployed: "b",
      interval: "5m",
      suspended: "Yes",
    });
    const referenced = rowOf(helmReleaseRow, { spec: { chartRef: { kind: "OCIRepository", name: "web", namespace: "charts" } } } as WatchedObject);
    expect(referenced).toMatchObject({ source: "OCIRepository/web", sourceRef: { namespace: "charts" }, chart: "web", interval: "", suspended: "No" });
    expect(rowOf(helmReleaseRow, {} as WatchedObject)).toMatchObject({ source: "", chart: "", lastDeployed: undefined });
  });

  it("takes a git repository's first ref of branch, tag, semver, commit", () => {
    expect(rowOf(gitRepositoryRow, { spec: { ref: { commit: "abc", tag: "v1" } } } as WatchedObject).ref).toBe("v1");
    expect(rowOf(gitRepositoryRow, { spec: {} } as WatchedObject).ref).toBe("");
  });
});

describe("inventory ids", () => {
  it.each([
    ["_system__controller_rbac.authorization.k8s.io_ClusterRole", "v1", { apiVersion: "rbac.authorization.k8s.io/v1", kind: "ClusterRole", namespace: undefined, name: "system:controller" }],
    ["default_web_apps_Deployment", "v1", { apiVersion: "apps/v1", kind: "Deployment", namespace: "default", name: "web" }],
    ["default_web__ConfigMap", "v1", { apiVersion: "v1", kind: "ConfigMap", namespace: "default", name: "web" }],
    ["default_web_ConfigMap", "v1", { text: "default_web_ConfigMap" }],
    ["garbage", "v1", { text: "garbage" }],
    ["default___ConfigMap", "v1", { text: "default___ConfigMap" }],
  ])("%s", (id, v, entry) => {
    expect(parseInventoryId(id, v)).toEqual({ id, ...entry });
  });
});

describe("repository links", () => {
  it.each([
    ["https://github.com/stefanprodan/podinfo", "https://github.com/stefanprodan/podinfo"],
    ["https://user:secret@git.example.com/team/app.git", "https://git.example.com/team/app.git"],
    ["http://charts.example.com:8080/stable?x=1", "http://charts.example.com:8080/stable?x=1"],
    ["ssh://git@github.com/org/repo", undefined],
    ["git@github.com:org/repo.git", undefined],
    ["oci://ghcr.io/stefanprodan/charts", undefined],
    ["file:///etc/passwd", undefined],
    ["javascript:alert(1)", undefined],
    ["", undefined],
  ])("%s", (address, href) => {
    expect(repositoryHref(address)).toBe(href);
  });
});

describe("Flux actions", () => {
  const ref = { context: "kind", apiVersion: "kustomize.toolkit.fluxcd.io/v1", kind: "Kustomization", namespace: "flux-system", name: "apps" };
  const deps = (patch: (ref: unknown, body: unknown) => Promise<unknown>) => {
    const notices: string[][] = [];
    return { notices, deps: { patch, success: (t: string, d: string) => void notices.push([t, d]), now: () => new Date("2026-03-01T10:00:00Z") } };
  };

  it("asks for a reconciliation with the time of the request", async () => {
    const bodies: unknown[] = [];
    const d = deps(async (_, body) => void bodies.push(body));
    await forceReconcile(ref, d.deps);
    expect(bodies).toEqual([{ metadata: { annotations: { "reconcile.fluxcd.io/requestedAt": "2026-03-01T10:00:00.000Z" } } }]);
    expect(d.notices).toEqual([["Reconciliation Requested", "Kustomization flux-system/apps reconciliation should start shortly."]]);
  });

  it.each([
    [true, "Kustomization flux-system/apps has been suspended."],
    [false, "Kustomization flux-system/apps has been resumed."],
  ])("suspend %s", async (suspend, notice) => {
    const bodies: unknown[] = [];
    const d = deps(async (_, body) => void bodies.push(body));
    await setSuspended(ref, suspend, d.deps);
    expect(bodies).toEqual([{ spec: { suspend } }]);
    expect(d.notices).toEqual([["Success!", notice]]);
  });

  it("passes a refused patch on without a success notice", async () => {
    const d = deps(() => Promise.reject(new Error("forbidden")));
    await expect(forceReconcile(ref, d.deps)).rejects.toThrow("forbidden");
    await expect(setSuspended(ref, true, d.deps)).rejects.toThrow("forbidden");
    expect(d.notices).toEqual([]);
  });
});
