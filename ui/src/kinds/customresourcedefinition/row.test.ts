import { describe, expect, it } from "vitest";
import { baseRow } from "../../watch/converters";
import { crdRow, crdStatusColors } from "./row";

const crd = (conditions: unknown[], versions: unknown[] = [{ name: "v1", storage: true }]) => {
  const object = {
    apiVersion: "apiextensions.k8s.io/v1",
    kind: "CustomResourceDefinition",
    metadata: { name: "widgets.example.com", uid: "u" },
    headers: { context: "k" },
    spec: { group: "example.com", scope: "Namespaced", names: { kind: "Widget" }, versions },
    status: { conditions },
  };
  return crdRow(baseRow(object), object, undefined);
};

const established = { type: "Established", status: "True", reason: "InitialNamesAccepted" };
const names = { type: "NamesAccepted", status: "True", reason: "NoConflicts" };

describe("CustomResourceDefinition rows", () => {
  it.each([
    { case: "healthy conditions", conditions: [established, names, { type: "NonStructuralSchema", status: "False" }], status: "Active", text: "" },
    { case: "no conditions yet", conditions: [], status: "Active", text: "" },
    {
      case: "the type Terminating as the API server sets it",
      conditions: [established, { type: "Terminating", status: "True", reason: "InstanceDeletionInProgress" }],
      status: "Terminating",
      text: "InstanceDeletionInProgress",
    },
    { case: "a reason Terminating", conditions: [{ type: "Established", status: "False", reason: "Terminating" }], status: "Terminating", text: "Terminating" },
    {
      case: "names not accepted, and an unknown type holding",
      conditions: [{ type: "NamesAccepted", status: "False", reason: "MultipleNamesNotAllowed" }, { type: "Other", status: "True", reason: "Odd" }],
      status: "Pending",
      text: "MultipleNamesNotAllowed, Odd",
    },
    { case: "a structural problem", conditions: [established, { type: "NonStructuralSchema", status: "True", reason: "Violations" }], status: "Pending", text: "Violations" },
  ])("$case: $status", ({ conditions, status, text }) => {
    const row = crd(conditions);
    expect(row.status).toBe(status);
    expect(row.conditions).toBe(text);
  });

  it("reads kind, scope, versions and the first storage version", () => {
    const row = crd([], [{ name: "v1beta1", storage: false }, { name: "v2", storage: true }, { name: "v3", storage: true }]);
    expect(row).toMatchObject({ kind: "Widget", scope: "Namespaced", versions: 3, apiVersion: "example.com/v2" });
    expect(crd([], [{ name: "v1", storage: false }]).apiVersion).toBeUndefined();
  });

  it.each([
    ["Active", "success"],
    ["Pending", "warning"],
    ["Terminating", "info"],
    ["Unknown", "error"],
  ])("%s is %s", (status, color) => {
    expect(crdStatusColors(status)).toBe(color);
  });
});
