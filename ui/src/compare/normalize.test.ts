import { describe, expect, it } from "vitest";
import { compareText, decodeBase64Text, normalizeObject } from "./normalize";

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

// In the order the API may send it: the comparison puts apiVersion, kind and metadata first.
const secret = {
  type: "Opaque",
  headers: { context: "c" },
  apiVersion: "v1",
  kind: "Secret",
  metadata: { name: "s", uid: "u1" },
  data: { user: b64("admin"), greeting: b64("grüße ☃"), raw: btoa("\xff\xfe\x00"), junk: "not base64!", n: 5 },
  status: { x: 1 },
};

describe("normalizeObject", () => {
  it.each([
    [false, ["apiVersion", "kind", "type", "data"]],
    [true, ["apiVersion", "kind", "metadata", "type", "data", "status"]],
  ])("with metadata and status %s keeps %j and never the headers", (include, fields) => {
    expect(Object.keys(normalizeObject(secret, { includeMetadataAndStatus: include, decodeSecrets: false }))).toEqual(fields);
  });

  it("decodes a Secret's data into stringData in its place; undecodable values stay", () => {
    const out = normalizeObject(secret, { includeMetadataAndStatus: false, decodeSecrets: true });
    expect(Object.keys(out)).toEqual(["apiVersion", "kind", "type", "stringData"]);
    expect(out.stringData).toEqual({ user: "admin", greeting: "grüße ☃", raw: btoa("\xff\xfe\x00"), junk: "not base64!", n: 5 });
  });

  it("decodes only Secrets and never changes the object it was given", () => {
    const configMap = { kind: "ConfigMap", data: { a: b64("x") } };
    expect(normalizeObject(configMap, { includeMetadataAndStatus: false, decodeSecrets: true })).toEqual(configMap);
    normalizeObject(secret, { includeMetadataAndStatus: false, decodeSecrets: true });
    expect(secret.data.user).toBe(b64("admin"));
    expect(secret.headers).toEqual({ context: "c" });
  });
});

describe("compareText", () => {
  it("prints YAML 1.1 without the final line break; a missing object is empty", () => {
    const text = compareText({ kind: "ConfigMap", data: { on: "yes", mode: "0755" } }, { includeMetadataAndStatus: false, decodeSecrets: false });
    expect(text).toBe('kind: ConfigMap\ndata:\n  "on": "yes"\n  mode: "0755"');
    expect(compareText(undefined, { includeMetadataAndStatus: true, decodeSecrets: false })).toBe("");
  });

  it("reads UTF-8 only", () => {
    expect(decodeBase64Text(b64("ok"))).toBe("ok");
    expect(decodeBase64Text(btoa("\xc3\x28"))).toBeUndefined();
  });
});
