import { describe, expect, it } from "vitest";
import { applyDocuments } from "./create/apply";
import { remainingText, splitDocuments } from "./create/documents";
import { templateFor } from "./create/templates";
import { comparePath, logsPath } from "./paths";
import { hpaState, readRange, replicaCount, replicaKeyStep, stepReplicas } from "./scale";
import { deleteAllOutcome, rangeScaledText, scaledAllText, scaledText, selectionSubtitle } from "./texts";
import type { Row } from "../watch/types";

const web = { context: "c1", apiVersion: "apps/v1", kind: "Deployment", namespace: "default", name: "web" };

describe("notice words", () => {
  it.each([
    [scaledText(web, 1), "Deployment default/web scaled to 1 replica."],
    [scaledText({ ...web, namespace: "" }, 5), "Deployment web scaled to 5 replicas."],
    [scaledAllText(1, "Deployment", 0), "1 deployment scaled to 0 replicas."],
    [scaledAllText(3, "Ingress", 2), "3 ingresses scaled to 2 replicas."],
    [rangeScaledText(web, 2, 5), "Deployment default/web scaled to 2–5 replicas."],
    [rangeScaledText(web, null, 5), "Deployment default/web scaled to 5 replicas."],
  ])("%s", (text, expected) => expect(text).toBe(expected));

  it("tells all, some or none of a deletion", () => {
    expect(deleteAllOutcome(2, 2, "Deployment")).toEqual({ title: "Success!", description: "2 Deployments will be deleted in the background." });
    expect(deleteAllOutcome(1, 2, "Deployment")).toEqual({ title: "Partially Successful", description: "1 of 2 deployments will be deleted in the background." });
    expect(deleteAllOutcome(0, 2, "Deployment")).toBeUndefined();
  });

  it("names the one context of a selection, else how many", () => {
    expect(selectionSubtitle([web, web])).toBe("c1");
    expect(selectionSubtitle([web, { ...web, context: "c2" }])).toBe("2 contexts");
  });
});

describe("replica inputs", () => {
  it.each([
    ["4", 4],
    ["", 0],
    ["abc", 0],
    ["-3", 0],
    ["2.7", 2],
  ])("the field %j holds %i", (text, n) => expect(replicaCount(text)).toBe(n));

  it("steps by the keys and never below 0", () => {
    expect(["+", "=", "ArrowUp", "-", "ArrowDown", "a"].map(replicaKeyStep)).toEqual([1, 1, 1, -1, -1, undefined]);
    expect(stepReplicas(0, -1)).toBe(0);
    expect(stepReplicas(3, 1)).toBe(4);
  });

  it.each([
    ["", "3", true, null, 3],
    ["0", "1", true, 0, 1],
    ["2", "0", false, 2, 0],
    ["-1", "3", false, null, 3],
    ["1.5", "3", false, null, 3],
    ["1", "", false, 1, Number.NaN],
  ])("range min %j max %j is valid: %s", (min, max, valid, minOut, maxOut) => {
    expect(readRange(min, max)).toEqual({ valid, min: minOut, max: maxOut });
  });
});

describe("autoscaler of the scaled object", () => {
  const hpa = (name: string, target: string, ownerRef = ""): Row =>
    ({ name, targetRefRaw: { apiVersion: "apps/v1", kind: "Deployment", name: target }, ownerRef }) as unknown as Row;

  it("is loading, absent, a ScaledObject's or managed by itself", () => {
    expect(hpaState(true, [], web).state).toBe("loading");
    expect(hpaState(false, [hpa("other", "api")], web).state).toBe("no-hpa");
    expect(hpaState(false, [hpa("keda-hpa-web", "web", "keda.sh/v1alpha1:ScaledObject:web-so")], web)).toEqual({
      state: "hpa-keda",
      name: "keda-hpa-web",
      owner: { apiVersion: "keda.sh/v1alpha1", name: "web-so" },
    });
    expect(hpaState(false, [hpa("web", "web", "apps/v1:Deployment:x")], web)).toEqual({ state: "hpa-managed", name: "web" });
  });
});

describe("paths of selections", () => {
  it("compares two objects by the keys of the compare view; a namespace only when set", () => {
    const node = { context: "c2", apiVersion: "v1", kind: "Node", name: "n1" };
    const q = new URLSearchParams(comparePath(web, node).split("?")[1]);
    expect(comparePath(web, node).startsWith("/compare?")).toBe(true);
    expect(Object.fromEntries(q)).toEqual({
      context1: "c1", kind1: "Deployment", apiVersion1: "apps/v1", name1: "web", namespace1: "default",
      context2: "c2", kind2: "Node", apiVersion2: "v1", name2: "n1",
    });
  });

  it("asks for pods' logs by pods, any other selection by workloads", () => {
    const pod = { context: "c1", apiVersion: "v1", kind: "Pod", namespace: "default", name: "p" };
    const read = (path: string) => Object.fromEntries(new URLSearchParams(path.split("?")[1]));
    expect(read(logsPath([pod]))).toEqual({ pods: JSON.stringify([{ context: "c1", namespace: "default", name: "p" }]) });
    expect(JSON.parse(read(logsPath([pod, web])).workloads)[1]).toEqual({ context: "c1", namespace: "default", name: "web", apiVersion: "apps/v1", kind: "Deployment" });
  });
});

describe("create dialog", () => {
  it("starts from the kind's example, else four lines with a namespace for namespaced kinds", () => {
    expect(templateFor("apps/v1", "Deployment", true)).toContain("replicas: 3");
    expect(templateFor("example.com/v1", "Widget", true)).toBe("apiVersion: example.com/v1\nkind: Widget\nmetadata:\n  name: example\n  namespace: default\n");
    expect(templateFor("rbac.authorization.k8s.io/v1", "ClusterRole", false)).toBe("apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: example\n");
    // Another group's kind of a known name is not the built-in example.
    expect(templateFor("example.com/v1", "Job", true)).not.toContain("backoffLimit");
  });

  const three = [
    "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: a\n  namespace: default",
    "apiVersion: v1\nkind: [broken",
    "# the third\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c",
  ].join("\n---\n");

  it("splits documents in order, skips empty ones and keeps each one's own text", () => {
    const docs = splitDocuments(`---\n${three}\n---\n`);
    expect(docs.map((d) => [d.kind, d.namespace, d.name, d.error !== undefined])).toEqual([
      ["ConfigMap", "default", "a", false],
      ["", "", "", true],
      ["ConfigMap", "", "c", false],
    ]);
    expect(remainingText([docs[1], docs[2]])).toBe("apiVersion: v1\nkind: [broken\n---\n# the third\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c\n");
  });

  it("creates the good documents, tells each outcome and keeps only those not created", async () => {
    const told: string[] = [];
    const unhandled: unknown[] = [];
    const notify = { success: (t: string, d?: string) => (told.push(`${t} ${d}`), ""), error: (t: string, d?: string) => (told.push(`${t} ${d?.split("\n")[0]}`), "") };
    const failures: Record<string, unknown> = {
      c: { code: 404, message: "'ConfigMap' is a namespaced resource, but no namespace was provided.", log: false },
    };
    const docs = splitDocuments(three);
    const left = await applyDocuments(docs, {
      create: async (doc) => {
        if (failures[doc.name]) throw failures[doc.name];
      },
      notify,
      unhandled: (e) => unhandled.push(e),
    });
    expect(told[0]).toBe("Success! ConfigMap default/a created successfully.");
    expect(told[1]).toMatch(/^Invalid YAML /);
    expect(told[2]).toBe("Missing Namespace ConfigMap c requires a namespace.");
    expect(left).toEqual([docs[1], docs[2]]);

    failures.c = { code: 405, message: "Method Not Allowed", log: false };
    told.length = 0;
    await applyDocuments([docs[2]], { create: async () => Promise.reject(failures.c), notify, unhandled: (e) => unhandled.push(e) });
    expect(told).toEqual(["Missing Namespace ConfigMap c requires a namespace."]);

    told.length = 0;
    await applyDocuments([docs[2]], { create: async () => Promise.reject({ code: 409, message: "exists", log: false }), notify, unhandled: (e) => unhandled.push(e) });
    expect(told).toEqual(["409: Conflict exists"]);

    const odd = new Error("odd");
    await applyDocuments([docs[2]], { create: async () => Promise.reject(odd), notify, unhandled: (e) => unhandled.push(e) });
    expect(unhandled).toEqual([odd]);
  });
});
