import { describe, expect, it } from "vitest";
import { dataRows, keySource, placeholderName } from "./sources";

const store = { secretStoreRef: { name: "vault", kind: "ClusterSecretStore" } };
const password = { secretKey: "password", remoteRef: { key: "db/prod", property: "password" } };

describe("key sources", () => {
  it.each([
    ["a store entry", { ...store, data: [password] }, "password", { type: "store", kind: "ClusterSecretStore", name: "vault", key: "db/prod", property: "password" }],
    ["an entry's own store", { ...store, data: [{ ...password, sourceRef: { storeRef: { name: "own" } } }] }, "password", { type: "store", kind: "SecretStore", name: "own", key: "db/prod", property: "password" }],
    ["no store with a name", { data: [password] }, "password", { type: "text", text: "db/prod / password" }],
    ["no remote ref", { data: [{ secretKey: "k" }] }, "k", { type: "text", text: "k" }],
    [
      "a generator",
      { ...store, data: [{ secretKey: "token", sourceRef: { generatorRef: { kind: "Password", name: "gen" } } }] },
      "token",
      { type: "generator", apiVersion: "generators.external-secrets.io/v1alpha1", kind: "Password", name: "gen" },
    ],
    ["two dataFrom entries", { ...store, dataFrom: [{ extract: { key: "a" } }, { extract: { key: "b" } }] }, "other", { type: "text", text: "dataFrom" }],
    ["one extract with a store", { ...store, dataFrom: [{ extract: { key: "app" } }] }, "other", { type: "store", kind: "ClusterSecretStore", name: "vault", key: "app" }],
    ["one extract without a store", { dataFrom: [{ extract: { key: "app" } }] }, "other", { type: "text", text: "extract: app" }],
    ["one find", { ...store, dataFrom: [{ find: { name: { regexp: "^db" } } }] }, "other", { type: "text", text: 'find: {"name":{"regexp":"^db"}}' }],
    ["one rewrite", { ...store, dataFrom: [{ rewrite: [] }] }, "other", { type: "text", text: "rewrite rule" }],
    ["a placeholder naming an entry", { ...store, data: [password], target: { template: { data: { DB_PASS: "{{ .password }}" } } } }, "DB_PASS", { type: "store", kind: "ClusterSecretStore", name: "vault", key: "db/prod", property: "password" }],
    ["a placeholder naming no entry", { ...store, dataFrom: [{ extract: { key: "a" } }, {}], target: { template: { data: { X: "{{.missing}}" } } } }, "X", { type: "text", text: "dataFrom" }],
    ["any other template text", { ...store, data: [password], target: { template: { data: { URL: "postgres://u:{{ .password }}@db" } } } }, "URL", { type: "text", text: "template" }],
    ["a key only the template knows of", { target: { template: { data: { A: "x" } } } }, "B", { type: "text", text: "template" }],
    ["nothing", {}, "k", undefined],
  ])("%s", (_, spec, key, source) => expect(keySource(key, spec)).toEqual(source));

  it.each([
    ["{{ .password }}", "password"],
    ["{{.db-pass_2}}", "db-pass_2"],
    ["{{ .password | b64dec }}", undefined],
    ["{{ .a.b }}", undefined],
    [" {{ .password }}", undefined],
    ["{{ password }}", undefined],
    ["{{ .password }}{{ .user }}", undefined],
  ])("%j copies %s", (template, name) => expect(placeholderName(template)).toBe(name));
});

describe("data rows", () => {
  it("list the Secret's keys in its order, then declared keys it lacks", () => {
    const spec = { ...store, data: [password, { secretKey: "user", remoteRef: { key: "db/prod", property: "user" } }] };
    expect(dataRows({ z: "MQ==", password: "cA==" }, spec).map((r) => [r.key, r.stored])).toEqual([
      ["z", "MQ=="],
      ["password", "cA=="],
      ["user", undefined],
    ]);
  });

  it("add no declared keys under a template", () => {
    const spec = { data: [password], target: { template: { data: { A: "{{ .password }}" } } } };
    expect(dataRows({ A: "cA==" }, spec).map((r) => r.key)).toEqual(["A"]);
  });
});
