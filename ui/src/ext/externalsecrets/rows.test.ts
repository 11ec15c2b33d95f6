import { describe, expect, it } from "vitest";
import { baseRow, type Row, type WatchedObject } from "../../watch";
import { clusterExternalSecretRow, externalSecretRow, providerName, secretStoreRow, secretsStatusColors } from "./rows";

const row = (convert: typeof externalSecretRow, object: object): Row => convert(baseRow(object as WatchedObject), object as WatchedObject, undefined);
const ready = (status?: string) => ({ conditions: status ? [{ type: "Ready", status }] : [] });

describe("external secrets rows", () => {
  it.each([
    ["True", "Ready", "success"],
    ["False", "Not Ready", "error"],
    [undefined, "Unknown", "warning"],
  ])("Ready %s is %s", (status, word, color) => {
    expect(row(secretStoreRow, { metadata: { name: "s" }, spec: {}, status: ready(status) }).status).toBe(word);
    expect(secretsStatusColors(word)).toBe(color);
  });

  it("fill an ExternalSecret's defaults", () => {
    expect(row(externalSecretRow, { metadata: { name: "db", namespace: "ns" }, spec: { secretStoreRef: { name: "vault" }, data: [{}, {}] } })).toMatchObject({
      store: "vault",
      storeKind: "SecretStore",
      targetSecret: "db",
      creationPolicy: "Owner",
      deletionPolicy: "Retain",
      dataCount: 2,
      refreshInterval: undefined,
      refreshTime: undefined,
    });
  });

  it("read a ClusterExternalSecret through the ExternalSecret template it stamps out", () => {
    const spec = { externalSecretName: "stamped", externalSecretSpec: { secretStoreRef: { name: "global", kind: "ClusterSecretStore" }, target: { deletionPolicy: "Delete" } } };
    const status = { provisionedNamespaces: ["a", "b"], failedNamespaces: [{ namespace: "c", reason: "x" }] };
    expect(row(clusterExternalSecretRow, { metadata: { name: "ces" }, spec, status })).toMatchObject({
      store: "global",
      storeKind: "ClusterSecretStore",
      targetSecret: "stamped",
      deletionPolicy: "Delete",
      provisionedCount: 2,
      failedCount: 1,
    });
  });

  it.each([
    [{ provider: { aws: {} } }, "AWS Secrets Manager"],
    [{ provider: { cloudruSm: {} } }, "Cloud.ru Secret Manager"],
    [{ provider: { brandnew: {} } }, "brandnew"],
    [{ provider: { constructor: {} } }, "constructor"],
    [{}, "Unknown"],
  ])("provider of %j is %s", (spec, name) => expect(providerName(spec)).toBe(name));
});
