import type { Row } from "../../watch";
import type { StatusColor } from "../../components/statusColor";
import { isExternalIssuerGroup } from "./rows";

// The certificates an issuer issued: named by it and its kind, through
// cert-manager's group (a certificate naming another project's issuer of
// the same name is not one of them).
export const issuedBy = (issuerName: string, issuerKind: string) => (row: Row) =>
  row.issuer === issuerName && row.issuerKind === issuerKind && !isExternalIssuerGroup(String(row.issuerGroup ?? ""));

interface IssuedCount {
  text: string;
  color?: StatusColor;
}

// "{n} total" and one counter per state, each only when above zero.
export function issuedCounts(rows: readonly Row[]): IssuedCount[] {
  const of = (status: string) => rows.filter((r) => r.status === status).length;
  const ready = of("Ready");
  const issuing = of("Issuing");
  const unknown = of("Unknown");
  const counts: [number, string, StatusColor | undefined][] = [
    [rows.length, "total", undefined],
    [ready, "ready", "success"],
    [issuing, "issuing", "warning"],
    [rows.length - ready - issuing - unknown, "not ready", "error"],
    [unknown, "unknown", "warning"],
  ];
  return counts.filter(([n]) => n > 0).map(([n, word, color]) => ({ text: `${n} ${word}`, ...(color ? { color } : {}) }));
}
