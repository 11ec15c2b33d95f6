import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { list, obj, text, texts, type Json } from "../../kindkit/json";

const CERT_MANAGER_GROUP = "cert-manager.io";
export const CERT_MANAGER_VERSION = `${CERT_MANAGER_GROUP}/v1`;

const conditionStatus = (object: Json, type: string): Json | undefined => list(obj(object.status).conditions).find((c) => c.type === type);

function certificateStatus(object: Json): string {
  if (text(conditionStatus(object, "Issuing")?.status) === "True") return "Issuing";
  const ready = conditionStatus(object, "Ready");
  if (text(ready?.status) === "True") return "Ready";
  if (text(ready?.status) === "False" && text(ready?.reason)) return text(ready?.reason);
  return "Unknown";
}

function issuerStatus(object: Json): string {
  const status = text(conditionStatus(object, "Ready")?.status);
  return status === "True" ? "Ready" : status === "False" ? "Not Ready" : "Unknown";
}

// The issuer kinds, in the order the type is chosen; the pages show a panel for each one set.
export const ISSUER_TYPES = [
  { key: "acme", type: "ACME", title: "ACME Settings" },
  { key: "ca", type: "CA", title: "CA Settings" },
  { key: "vault", type: "Vault", title: "Vault Settings" },
  { key: "selfSigned", type: "SelfSigned", title: "Self Signed Settings" },
  { key: "venafi", type: "Venafi", title: "Venafi Settings" },
] as const;

export function issuerType(spec: Json): string {
  return ISSUER_TYPES.find((t) => spec[t.key] !== undefined && spec[t.key] !== null)?.type ?? "Unknown";
}

export const certificateDomains = (spec: Json): string[] => {
  const names = texts(spec.dnsNames);
  if (names.length > 0) return names;
  return text(spec.commonName) ? [text(spec.commonName)] : [];
};

// The issuer a certificate names: cert-manager's own kinds, or another
// project's issuer (an external group), which is neither linked nor counted.
interface IssuerRef {
  name: string;
  kind: string;
  group: string;
  external: boolean;
}

export const isExternalIssuerGroup = (group: string): boolean => group !== "" && group !== CERT_MANAGER_GROUP;

export function issuerRefOf(spec: Json): IssuerRef {
  const ref = obj(spec.issuerRef);
  const group = text(ref.group);
  return { name: text(ref.name), kind: text(ref.kind) || "Issuer", group, external: isExternalIssuerGroup(group) };
}

export const certificateRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const issuer = issuerRefOf(spec);
  return {
    ...base,
    status: certificateStatus(object),
    dnsNames: certificateDomains(spec).join(", "),
    issuer: issuer.name,
    issuerKind: issuer.kind,
    issuerGroup: issuer.group,
    notAfter: text(obj(object.status).notAfter) || undefined,
  };
};

export const issuerRow: RowConverter = (base, object) => ({
  ...base,
  status: issuerStatus(object),
  type: issuerType(obj(object.spec)),
});

// Also read by the cluster overview's certificate panel.
export const certificateStatusColors = statusColors({ Ready: "success", Issuing: "warning" }, "error");
export const issuerStatusColors = statusColors({ Ready: "success", "Not Ready": "error" }, "warning");

export function registerCertManagerRows(): void {
  registerRowConverter(CERT_MANAGER_VERSION, "Certificate", certificateRow);
  registerRowConverter(CERT_MANAGER_VERSION, "Issuer", issuerRow);
  registerRowConverter(CERT_MANAGER_VERSION, "ClusterIssuer", issuerRow);
}
