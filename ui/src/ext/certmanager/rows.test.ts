import { describe, expect, it } from "vitest";
import { baseRow, type Row, type WatchedObject } from "../../watch";
import { certificateRow, certificateStatusColors, issuerRow, issuerStatusColors } from "./rows";
import { issuedBy, issuedCounts } from "./issued";

const row = (convert: typeof certificateRow, object: object): Row => convert(baseRow(object as WatchedObject), object as WatchedObject, undefined);
const cond = (type: string, status: string, reason?: string) => ({ type, status, ...(reason ? { reason } : {}) });
const cert = (conditions: object[], spec: object = {}) => row(certificateRow, { metadata: { name: "c", namespace: "ns" }, spec, status: { conditions } });

describe("certificate rows", () => {
  it.each([
    ["Issuing wins over Ready", [cond("Ready", "True"), cond("Issuing", "True")], "Issuing", "warning"],
    ["Ready", [cond("Ready", "True"), cond("Issuing", "False")], "Ready", "success"],
    ["Ready False shows its reason", [cond("Ready", "False", "DoesNotExist")], "DoesNotExist", "error"],
    ["Ready False without a reason", [cond("Ready", "False")], "Unknown", "error"],
    ["no conditions", [], "Unknown", "error"],
  ])("%s", (_, conditions, status, color) => {
    const r = cert(conditions);
    expect(r.status).toBe(status);
    expect(certificateStatusColors(String(r.status))).toBe(color);
  });

  it("names its domains and issuer, the kind defaulting to Issuer", () => {
    expect(cert([], { dnsNames: ["a.example.com", "b.example.com"], commonName: "x", issuerRef: { name: "le" } })).toMatchObject({
      dnsNames: "a.example.com, b.example.com",
      issuer: "le",
      issuerKind: "Issuer",
    });
    expect(cert([], { commonName: "x.example.com", issuerRef: { name: "le", kind: "ClusterIssuer" } })).toMatchObject({ dnsNames: "x.example.com", issuerKind: "ClusterIssuer" });
    expect(cert([], {})).toMatchObject({ dnsNames: "", issuer: "", notAfter: undefined });
  });
});

describe("issuer rows", () => {
  it.each([
    [{ acme: {}, ca: { secretName: "s" } }, [cond("Ready", "True")], "ACME", "Ready", "success"],
    [{ ca: {}, vault: {} }, [cond("Ready", "False")], "CA", "Not Ready", "error"],
    [{ vault: {} }, [], "Vault", "Unknown", "warning"],
    [{ selfSigned: {} }, [], "SelfSigned", "Unknown", "warning"],
    [{ venafi: {} }, [], "Venafi", "Unknown", "warning"],
    [{}, [], "Unknown", "Unknown", "warning"],
  ])("%j", (spec, conditions, type, status, color) => {
    const r = row(issuerRow, { metadata: { name: "i" }, spec, status: { conditions } });
    expect(r).toMatchObject({ type, status });
    expect(issuerStatusColors(status)).toBe(color);
  });
});

describe("issued certificates", () => {
  const rows = [
    cert([cond("Ready", "True")], { issuerRef: { name: "le" } }),
    cert([cond("Issuing", "True")], { issuerRef: { name: "le", kind: "Issuer", group: "cert-manager.io" } }),
    cert([cond("Ready", "False", "Failed")], { issuerRef: { name: "le", kind: "ClusterIssuer" } }),
    cert([cond("Ready", "True")], { issuerRef: { name: "le", kind: "Issuer", group: "awspca.example.com" } }),
  ];

  it("are those naming the issuer by name and kind through cert-manager's group", () => {
    expect(rows.filter(issuedBy("le", "Issuer"))).toEqual([rows[0], rows[1]]);
    expect(rows.filter(issuedBy("le", "ClusterIssuer"))).toEqual([rows[2]]);
  });

  it("count only the states above zero", () => {
    expect(issuedCounts(rows.filter(issuedBy("le", "Issuer")))).toEqual([{ text: "2 total" }, { text: "1 ready", color: "success" }, { text: "1 issuing", color: "warning" }]);
    expect(issuedCounts([...rows.slice(2, 3), cert([])])).toEqual([{ text: "2 total" }, { text: "1 not ready", color: "error" }, { text: "1 unknown", color: "warning" }]);
    expect(issuedCounts([])).toEqual([]);
  });
});
